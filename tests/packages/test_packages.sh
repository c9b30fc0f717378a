#!/usr/bin/env bash
# Builds both Debian packages from a built tree, unpacks them into a scratch root (dpkg -x) and runs them
# from there the way an installed machine does:
#   - the packages' names, dependencies, configuration files and maintainer scripts;
#   - the platform from <root>/usr/bin as an unprivileged user with its state in a folder of its own;
#   - the client from <root>/usr/bin/quilvane-chatroom under Xvfb, for two users with homes of their own:
#     each signs in with typed keys; a second start with a room: link hands it to the running client,
#     which enters the room;
#   - the second user used a portable copy before: his first start copies its files, which stay where they are;
#   - afterwards: each user's files are in his own ~/.local/share/Quilvane, the installed tree is unchanged,
#     and nothing was written outside the users' data folders and the platform's state folder.
#   test_packages.sh <build folder>
set -euo pipefail
build="$(realpath "$1")"
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "--- $*"; }

tmp="$(mktemp -d /tmp/qv-packages.XXXXXX)"
chmod 755 "$tmp"
pids=()
cleanup() {
  local p f
  for f in "$tmp"/*.pid; do [ -f "$f" ] && pids+=("$(cat "$f")"); done
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  if [ -z "${QV_KEEP_PACKAGE_TEST:-}" ]; then rm -rf "$tmp"; else echo "kept $tmp"; fi
}
trap cleanup EXIT

# ---- the packages -----------------------------------------------------------------------------------------
step "cpack"
start=$(date +%s)
(cd "$build" && cpack -G DEB -B "$tmp/debs" >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log"; fail "cpack"; }
echo "packages built in $(( $(date +%s) - start )) s"
client_deb=$(ls "$tmp"/debs/quilvane-client_*.deb)
platform_deb=$(ls "$tmp"/debs/quilvane-platform_*.deb)

field() { dpkg-deb -f "$1" "$2"; }
[ "$(field "$client_deb" Package)" = quilvane-client ] || fail "client package name"
[ "$(field "$platform_deb" Package)" = quilvane-platform ] || fail "platform package name"
client_depends="$(field "$client_deb" Depends)"
platform_depends="$(field "$platform_deb" Depends)"
echo "quilvane-client depends: $client_depends"
echo "quilvane-platform depends: $platform_depends"
# From dpkg-shlibdeps (the libraries the programs link) and the ones loaded at run time.
for dep in libqt6widgets6 libqt6webenginewidgets6 libqt6network6 libgstreamer1.0-0 libssl3 libc6 \
           libqt6webenginecore6-bin gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad \
           gstreamer1.0-nice fonts-noto-cjk; do
  grep -qE "(^|, )$dep( |,|$)" <<<"$client_depends" || fail "quilvane-client does not depend on $dep"
done
for dep in libqt6httpserver6 libqt6sql6 libqt6sql6-sqlite libssl3 libc6 janus coturn adduser; do
  grep -qE "(^|, )$dep( |,|$)" <<<"$platform_depends" || fail "quilvane-platform does not depend on $dep"
done
for bad in janus coturn libqt6httpserver6; do
  if grep -qE "(^|, )$bad( |,|$)" <<<"$client_depends"; then fail "quilvane-client depends on $bad"; fi
done
mkdir -p "$tmp/control/client" "$tmp/control/platform"
dpkg-deb -e "$client_deb" "$tmp/control/client"
dpkg-deb -e "$platform_deb" "$tmp/control/platform"
grep -qx /etc/quilvane/loginsl.dat "$tmp/control/client/conffiles" || fail "loginsl.dat is not a conffile"
grep -qx /etc/quilvane/platform.ini "$tmp/control/platform/conffiles" || fail "platform.ini is not a conffile"
for s in postinst prerm postrm; do
  [ -x "$tmp/control/platform/$s" ] || fail "quilvane-platform has no $s"
  sh -n "$tmp/control/platform/$s" || fail "$s does not parse"
done
if dpkg-deb -c "$client_deb" | grep -q 'quilvane-platform$'; then fail "the client package holds the platform"; fi

# ---- unpacked into a scratch root -------------------------------------------------------------------------
step "dpkg -x"
root="$tmp/root"
dpkg -x "$client_deb" "$root"
dpkg -x "$platform_deb" "$root"
program="$root/usr/lib/quilvane"
for f in ChatRoom libClientModule.so libClientSocket.so libAVEngine.so ResModule.rcc SkinRes/Default/skin1.skn \
         GiftItem/gift.xml Packaged.txt; do
  [ -e "$program/$f" ] || fail "the program folder lacks $f"
done
[ "$(readlink "$program/loginsl.dat")" = ../../../etc/quilvane/loginsl.dat ] || fail "loginsl.dat is not linked to /etc/quilvane"
[ -f "$program/WebUrl.ini" ] || fail "WebUrl.ini does not resolve inside the root"
[ "$(readlink -f "$root/usr/bin/quilvane-chatroom")" = "$(readlink -f "$program/ChatRoom")" ] || fail "/usr/bin/quilvane-chatroom"
desktop="$root/usr/share/applications/quilvane-chatroom.desktop"
grep -qx 'MimeType=x-scheme-handler/room;' "$desktop" || fail "the menu entry takes no room: links"
grep -qx 'Exec=quilvane-chatroom %u' "$desktop" || fail "the menu entry's command"
if command -v desktop-file-validate >/dev/null 2>&1; then desktop-file-validate "$desktop" || fail "desktop-file-validate"; fi
for n in 16 32 48 128 256; do
  icon="$root/usr/share/icons/hicolor/${n}x${n}/apps/quilvane-chatroom.png"
  [ -f "$icon" ] || fail "no ${n}x${n} icon"
  file "$icon" | grep -q "$n x $n" || fail "the ${n}x${n} icon has another size: $(file "$icon")"
done
unit="$root/lib/systemd/system/quilvane-platform.service"
for line in User=quilvane StateDirectory=quilvane-platform ProtectSystem=strict NoNewPrivileges=yes PrivateTmp=yes \
            CapabilityBoundingSet= \
            'ExecStart=/usr/bin/quilvane-platform --config /etc/quilvane/platform.ini --data-dir /var/lib/quilvane-platform'; do
  grep -qx -- "$line" "$unit" || fail "the unit lacks $line"
done
if command -v systemd-analyze >/dev/null 2>&1; then
  systemd-analyze verify "$unit" 2>&1 | grep -v 'quilvane-platform' | grep -i error && fail "systemd-analyze verify"
fi
grep -qx 'DataDir=/var/lib/quilvane-platform' "$root/etc/quilvane/platform.ini" || fail "platform.ini's DataDir"
grep -qx 'GiftCatalogue=/usr/share/quilvane-platform/GiftItem/gift.xml' "$root/etc/quilvane/platform.ini" \
  || fail "platform.ini's catalogue"
[ -f "$root/usr/share/quilvane-platform/GiftItem/gift.xml" ] || fail "the platform's catalogue"

# ---- an unprivileged user, free ports ---------------------------------------------------------------------
if [ "$(id -u)" = 0 ]; then
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
  owner=nobody:nogroup
else
  as_user=()
  owner="$(id -un):$(id -gn)"
  chmod -R a-w "$program" # what an installed folder is to a user
fi
used_ports="$(ss -Htan 2>/dev/null | awk '{print $4}' | sed 's/.*://' | sort -u)"
free_port() {
  local p
  while :; do
    p=$(( 20000 + RANDOM % 30000 ))
    grep -qx "$p" <<<"$used_ports" || { used_ports+=$'\n'"$p"; echo "$p"; return; }
  done
}
login_port=$(free_port); web_port=$(free_port); room_port=$(free_port); media_port=$(free_port)

# ini_set <file> <section> <key> <value>: sets the first key of the section.
ini_set() {
  awk -v s="[$2]" -v k="$3" -v v="$4" '
    /^\[/ { if (inside && !done) { print k "=" v; done = 1 } inside = ($0 == s) }
    inside && !done && index($0, k "=") == 1 { print k "=" v; done = 1; next }
    { print }
    END { if (!done) { if (!inside) print s; print k "=" v } }' "$1" >"$1.new" && mv "$1.new" "$1"
}

# The platform's settings as installed, pointed into the scratch root and at the test's ports; the media
# server stays off (media tests run in network namespaces of their own).
state="$tmp/state"
mkdir -m 0700 "$state"
chown "$owner" "$state"
cfg="$tmp/platform.ini"
sed "s#=/usr/share/quilvane-platform/#=$root/usr/share/quilvane-platform/#" "$root/etc/quilvane/platform.ini" >"$cfg"
ini_set "$cfg" Platform DataDir "$state"
ini_set "$cfg" Login Port "$login_port"
ini_set "$cfg" Web Port "$web_port"
ini_set "$cfg" Web BuildUpdate 0
ini_set "$cfg" Room Port "$room_port"
ini_set "$cfg" Media Port "$media_port"
ini_set "$cfg" Media Enabled 0
chmod 644 "$cfg"
# The operator's part on a client machine: the addresses and the platform's authority in /etc/quilvane.
sed -i "s/^ServerPort=.*/ServerPort=$login_port/" "$root/etc/quilvane/loginsl.dat"
sed -i "s#127.0.0.1:7480/#127.0.0.1:$web_port/#" "$root/etc/quilvane/WebUrl.ini"
mkdir -m 0755 "$tmp/export"
chown "$owner" "$tmp/export"
"${as_user[@]}" "$root/usr/bin/quilvane-platform" --config "$cfg" --export-ca "$tmp/export/platform-ca.pem"
"${as_user[@]}" "$root/usr/bin/quilvane-platform" --config "$cfg" --export-update-key "$tmp/export/update.pub"
cp "$tmp/export/platform-ca.pem" "$tmp/export/update.pub" "$root/etc/quilvane/"
[ -s "$program/platform-ca.pem" ] || fail "the program folder does not find platform-ca.pem"

find "$root" -printf '%p %s %T@\n' | sort >"$tmp/root-before"
touch "$tmp/marker"
sleep 1

step "platform"
"${as_user[@]}" "$root/usr/bin/quilvane-platform" --config "$cfg" >"$tmp/platform.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$login_port") 2>/dev/null; then break; fi
  sleep 0.2
done
(exec 3<>"/dev/tcp/127.0.0.1/$login_port") 2>/dev/null || { cat "$tmp/platform.log"; fail "the platform does not serve"; }

step "Xvfb"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do [ -s "$tmp/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$tmp/display")"

# wait_window <pid> <name pattern> <seconds>: the id of a visible window of the process with that name.
wait_window() {
  local w
  for _ in $(seq 1 $(( $3 * 5 ))); do
    w=$(xdotool search --onlyvisible --pid "$1" --name "$2" 2>/dev/null | head -1 || true)
    if [ -n "$w" ]; then echo "$w"; return 0; fi
    sleep 0.2
  done
  return 1
}

# client <home> [arguments]: the installed client as that user, in an environment of his own.
client() {
  local home="$1"
  shift
  "${as_user[@]}" env -i "HOME=$home" "USER=quilvane-test" "XDG_RUNTIME_DIR=$home.run" "DISPLAY=$DISPLAY" \
    "PATH=/usr/bin:/bin" "QT_QPA_PLATFORM=xcb" "QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --disable-gpu" \
    "QTWEBENGINE_DISABLE_SANDBOX=1" "LANG=C.UTF-8" "$root/usr/bin/quilvane-chatroom" "$@"
}

# sign_in <home> <account> <password> [known]: starts the installed client, signs in by keyboard (with
# "known", the dialog already shows the account); prints its pid.
sign_in() {
  local home="$1" log="$1.log"
  mkdir -p "$home"
  mkdir -m 0700 "$home.run"
  chown -R "$owner" "$home" "$home.run"
  client "$home" >"$log" 2>&1 &
  local pid=$!
  echo "$pid" >"$home.pid"
  local login
  login=$(wait_window "$pid" '用户登录' 60) || { cat "$log" >&2; fail "no login dialog for $2"; }
  xdotool windowfocus --sync "$login"
  sleep 0.5
  if [ -z "${4:-}" ]; then
    xdotool type --delay 40 "$2"
    xdotool key Tab
  fi # else the dialog shows his last account and waits in the password box
  xdotool type --delay 40 "$3"
  xdotool key Return
  wait_window "$pid" '大厅' 60 >/dev/null || { cat "$log" >&2; fail "$2 is not signed in"; }
  # The dialog stores the account's settings as it closes.
  for _ in $(seq 1 50); do [ -f "$home/.local/share/Quilvane/Users/$2/Config.dat" ] && break; sleep 0.2; done
  echo "$pid"
}

step "first user signs in"
home_a="$tmp/home-a"
pid_a=$(sign_in "$home_a" 10001 demo10001)
echo "client $pid_a signed in as 10001"

step "a room: link handed to the running client"
start=$(date +%s)
timeout 20 bash -c "$(declare -p as_user root DISPLAY); $(declare -f client); client \"\$@\"" _ \
  "$home_a" "room:1001,0,$room_port,0" >"$tmp/handoff.log" 2>&1 \
  || { cat "$tmp/handoff.log"; fail "the second start did not hand its link over"; }
echo "the second start ended after $(( $(date +%s) - start )) s"
wait_window "$pid_a" '1001房间' 60 >/dev/null || { cat "$home_a.log"; fail "the room of the link was not entered"; }
echo "room 1001 entered from the link"

step "second user signs in"
# He used a portable copy of the program before: his first start of the installed one finds its files.
home_b="$tmp/home-b"
portable="$tmp/portable-b"
mkdir -p "$portable/Users/10002" "$home_b/.local/share/Quilvane"
printf '[user]\r\npath=\r\n[Font]\r\nChat=x\r\n' >"$portable/Users/10002/Config.dat"
printf '[Auto]\r\n1=back soon\r\n' >"$portable/Reply.dat"
printf '[lastuser]\r\nuserid=10002\r\n' >"$portable/lastlogin.dat"
printf '[ChatRoom]\r\nPortableFolder=%s/\r\n' "$portable" >"$home_b/.local/share/Quilvane/ChatRoom.ini"
find "$portable" -printf '%p %s %T@\n' | sort >"$tmp/portable-before"
pid_b=$(sign_in "$home_b" 10002 demo10002 known)
echo "client $pid_b signed in as 10002"

for p in "$pid_a" "$pid_b"; do kill "$p"; wait "$p" 2>/dev/null || true; done

# ---- where the files went ---------------------------------------------------------------------------------
step "files"
data_a="$home_a/.local/share/Quilvane"
data_b="$home_b/.local/share/Quilvane"
[ -f "$data_a/Users/10001/Config.dat" ] || fail "10001's settings are not in his data folder"
[ -f "$data_b/Users/10002/Config.dat" ] || fail "10002's settings are not in his data folder"
[ ! -e "$data_a/Users/10002" ] && [ ! -e "$data_b/Users/10001" ] || fail "one user sees the other's account"
grep -q 'Chat=x' "$data_b/Users/10002/Config.dat" || fail "the portable folder's account was not found"
cmp -s "$portable/Reply.dat" "$data_b/Reply.dat" || fail "the portable folder's replies were not found"
find "$portable" -printf '%p %s %T@\n' | sort | diff "$tmp/portable-before" - || fail "the portable folder changed"
grep -q 'userid=10001' "$data_a/lastlogin.dat" || fail "10001's lastlogin.dat"
grep -q 'userid=10002' "$data_b/lastlogin.dat" || fail "10002's lastlogin.dat"
[ "$(stat -c %U "$data_a/lastlogin.dat")" = "${owner%%:*}" ] || fail "the user's files belong to someone else"

find "$root" -printf '%p %s %T@\n' | sort >"$tmp/root-after"
diff "$tmp/root-before" "$tmp/root-after" || fail "the installed tree changed"
# Everything written since the start: the state folder, the users' data folders, and what is not a file of
# the user's: the runtime folders (sockets, locks), the caches of fonts and the browser engine
# (~/.cache), the browser's certificate store (~/.pki) and the test's own logs.
written=$(find "$tmp" -newer "$tmp/marker" \( -type f -o -type l -o -type s \) \
  | grep -vE "^$tmp/(state|portable-b|home-[ab]/\.local/share/Quilvane|home-[ab]\.run|home-[ab]/\.cache|home-[ab]/\.pki)/" \
  | grep -vE "^$tmp/(platform\.log|xvfb\.log|handoff\.log|home-[ab]\.log|home-[ab]\.pid|root-after|portable-before|display)$" || true)
[ -z "$written" ] || fail "written outside the users' data folders and the platform's state folder: $written"
echo "written by the platform:"; find "$state" -maxdepth 1 | sed "s#^$tmp/##" | sort | head -20
echo "written for 10001:"; (cd "$home_a" && find . -type f | grep -v '^./.cache/' | sort | head -30)
echo "PASS"
