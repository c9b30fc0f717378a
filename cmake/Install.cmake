# Installation and Debian packages.
#
#   cmake --install build [--prefix /usr]      lays out both programs
#   cpack --config build/CPackConfig.cmake     quilvane-client_*.deb and quilvane-platform_*.deb
#                                              (scripts/package.sh does both)
#
# Client (component "client"): the program folder /usr/lib/quilvane holds ChatRoom, its component libraries
# and the installation data, read-only; each user's own files go to his data folder. The deployment files an
# operator changes (loginsl.dat, WebUrl.ini, platform-ca.pem, update.pub) are links from the program folder
# into /etc/quilvane. /usr/bin/quilvane-chatroom, a menu entry that also takes room: links, and icons.
#
# Platform (component "platform"): /usr/bin/quilvane-platform, /etc/quilvane/platform.ini, the catalogues it
# charges from in /usr/share/quilvane-platform, and the systemd unit quilvane-platform.service that runs it
# as the system user quilvane with its store in /var/lib/quilvane-platform.
# Packages install under /usr; a build configured without a prefix of its own takes the same.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX /usr CACHE PATH "Install prefix" FORCE)
endif()
include(GNUInstallDirs)
# Installing (and CPack) takes what is built; scripts/package.sh builds only the installed targets first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# Relative to the prefix (/usr for the packages). The files of /etc and the unit go to their system places
# whatever the prefix; install into a scratch folder with DESTDIR.
set(QV_INSTALL_PROGRAM_DIR lib/quilvane)
set(QV_CONF_DIR /etc/quilvane)
set(QV_SYSTEMD_UNIT_DIR /lib/systemd/system)
set(QV_PLATFORM_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/quilvane-platform)
set(QV_STATE_DIR /var/lib/quilvane-platform)

# ---- client ---------------------------------------------------------------------------------------------
# Without a library path of their own: Qt comes from the system and the components from the program folder.
install(TARGETS ChatRoom RUNTIME DESTINATION ${QV_INSTALL_PROGRAM_DIR} COMPONENT client)
install(TARGETS ClientModule ClientSocket AVEngine LIBRARY DESTINATION ${QV_INSTALL_PROGRAM_DIR} COMPONENT client
        NAMELINK_COMPONENT client)
install(FILES ${QV_PROGRAM_DIR}/ResModule.rcc ${QV_PROGRAM_DIR}/Filter.txt ${QV_PROGRAM_DIR}/ChatRoom.version
        DESTINATION ${QV_INSTALL_PROGRAM_DIR} COMPONENT client)
foreach(folder SkinRes Dat Seal GiftItem emotions VIPEmotions ColorWord)
  install(DIRECTORY ${QV_PROGRAM_DIR}/${folder} DESTINATION ${QV_INSTALL_PROGRAM_DIR} COMPONENT client)
endforeach()
# The deployment's addresses, kept as configuration files; platform-ca.pem and update.pub come from the
# platform (its package writes them on its own machine; docs/install.md says how for others).
install(FILES ${QV_PROGRAM_DIR}/loginsl.dat ${QV_PROGRAM_DIR}/WebUrl.ini DESTINATION ${QV_CONF_DIR} COMPONENT client)
# Relative links, so that a tree unpacked elsewhere (dpkg -x) points into its own etc.
set(QV_LINK_NAMES loginsl.dat WebUrl.ini platform-ca.pem update.pub)
install(CODE "
  set(program \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${QV_INSTALL_PROGRAM_DIR}\")
  file(RELATIVE_PATH up \"\${CMAKE_INSTALL_PREFIX}/${QV_INSTALL_PROGRAM_DIR}\" \"${QV_CONF_DIR}\")
  foreach(name ${QV_LINK_NAMES})
    file(REMOVE \"\${program}/\${name}\")
    file(CREATE_LINK \"\${up}/\${name}\" \"\${program}/\${name}\" SYMBOLIC)
  endforeach()
  file(WRITE \"\${program}/Packaged.txt\" \"This program folder was installed by a package: the system's package manager updates it.\\n\")
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(RELATIVE_PATH up \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\" \"\${CMAKE_INSTALL_PREFIX}/${QV_INSTALL_PROGRAM_DIR}\")
  file(REMOVE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quilvane-chatroom\")
  file(CREATE_LINK \"\${up}/ChatRoom\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quilvane-chatroom\" SYMBOLIC)
" COMPONENT client)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/quilvane-chatroom.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT client)
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT client)
install(FILES ${CMAKE_SOURCE_DIR}/docs/install.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quilvane-client COMPONENT client)

# ---- platform -------------------------------------------------------------------------------------------
install(TARGETS quilvane-platform RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT platform)
# The settings of the sample platform.ini with the installed folders, written when installing so that the
# catalogues' paths follow the prefix.
install(CODE "
  file(READ \"${CMAKE_SOURCE_DIR}/platform/platform.ini\" ini)
  string(REPLACE \"DataDir=PlatformData\" \"DataDir=${QV_STATE_DIR}\" ini \"\${ini}\")
  foreach(catalogue Seal/seal.ini GiftItem/gift.xml GiftItem/WorldGift.xml)
    string(REPLACE \"=\${catalogue}\" \"=\${CMAKE_INSTALL_PREFIX}/${QV_PLATFORM_SHARE_DIR}/\${catalogue}\" ini \"\${ini}\")
  endforeach()
  string(REPLACE \"; Settings of quilvane-platform (run: quilvane-platform --config platform.ini).\"
         \"; Settings of the quilvane-platform service (systemctl restart quilvane-platform after a change).\"
         ini \"\${ini}\")
  file(WRITE \"\$ENV{DESTDIR}${QV_CONF_DIR}/platform.ini\" \"\${ini}\")
" COMPONENT platform)
install(FILES ${QV_PROGRAM_DIR}/Seal/seal.ini DESTINATION ${QV_PLATFORM_SHARE_DIR}/Seal COMPONENT platform)
install(FILES ${QV_PROGRAM_DIR}/GiftItem/gift.xml ${QV_PROGRAM_DIR}/GiftItem/WorldGift.xml
        DESTINATION ${QV_PLATFORM_SHARE_DIR}/GiftItem COMPONENT platform)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/quilvane-platform.service DESTINATION ${QV_SYSTEMD_UNIT_DIR}
        COMPONENT platform)
install(FILES ${CMAKE_SOURCE_DIR}/docs/install.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quilvane-platform
        COMPONENT platform)

# ---- Debian packages ------------------------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quilvane)
set(CPACK_PACKAGE_VENDOR "Quilvane")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quilvane maintainers <packages@quilvane.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL client platform)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The build keeps its debugging information; the packages do not.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# Library dependencies from dpkg-shlibdeps; what is loaded at run time (plugins, helper programs, the
# media server) is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS OFF)

set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME quilvane-client)
set(CPACK_DEBIAN_CLIENT_PACKAGE_SECTION net)
set(CPACK_COMPONENT_CLIENT_DESCRIPTION "Quilvane video chat room client\nChatRoom: sign in, the hall of rooms, chat, gifts, microphones with sound and video.\nEach user's files live in ~/.local/share/Quilvane; room: links open in the running client.")
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS
    "libqt6webenginecore6-bin, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-nice, fonts-noto-cjk, xdg-utils")
set(CPACK_DEBIAN_CLIENT_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_CLIENT_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/client/conffiles)

set(CPACK_DEBIAN_PLATFORM_PACKAGE_NAME quilvane-platform)
set(CPACK_COMPONENT_PLATFORM_DESCRIPTION "Quilvane platform: login, web and room services\nOne service (quilvane-platform.service, user quilvane) with its SQLite store in\n/var/lib/quilvane-platform; it runs the Janus media server and, when enabled, coturn.")
set(CPACK_DEBIAN_PLATFORM_PACKAGE_DEPENDS "adduser, libqt6sql6-sqlite, janus, coturn")
set(CPACK_DEBIAN_PLATFORM_PACKAGE_CONTROL_EXTRA
    ${CMAKE_BINARY_DIR}/packaging/platform/conffiles
    ${CMAKE_SOURCE_DIR}/packaging/platform/postinst
    ${CMAKE_SOURCE_DIR}/packaging/platform/prerm
    ${CMAKE_SOURCE_DIR}/packaging/platform/postrm)
set(CPACK_DEBIAN_PLATFORM_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Files under /etc are the administrator's: dpkg keeps his changes on upgrades.
file(WRITE ${CMAKE_BINARY_DIR}/packaging/client/conffiles "/etc/quilvane/loginsl.dat\n/etc/quilvane/WebUrl.ini\n")
file(WRITE ${CMAKE_BINARY_DIR}/packaging/platform/conffiles "/etc/quilvane/platform.ini\n")

include(CPack)
