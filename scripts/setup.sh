#!/usr/bin/env bash
# Installs every Debian package the build, the client, the platform and the tests need.
# Idempotent: when everything is present it only runs one dpkg query and returns.
set -euo pipefail

PKGS=(
  build-essential cmake ninja-build ccache pkg-config
  clang libclang-rt-14-dev   # scripts/fuzz.sh: clang 14 and its libFuzzer runtime
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6opengl6-dev
  qt6-httpserver-dev qt6-websockets-dev
  qt6-webengine-dev qt6-webengine-dev-tools
  qt6-multimedia-dev
  libssl-dev libasound2-dev libgif-dev
  libxkbcommon-dev
  qt6-translations-l10n
  fonts-noto-cjk xvfb xauth x11-utils imagemagick xdotool
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstreamer-plugins-bad1.0-dev libnice-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-nice
  libfftw3-dev janus iproute2 pulseaudio libasound2-plugins
  dpkg-dev file   # scripts/package.sh: CPack's Debian packages with dpkg-shlibdeps
  coturn nftables   # the TURN relay the platform runs on request; NAT topologies of the media tests
  postgresql libqt6sql6-psql   # the PostgreSQL store of several platform nodes (its tests start a private server)
)

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
