#!/usr/bin/env bash
# Installs what is missing, builds, lays out the program folder, starts the bundled platform and then the
# client (QV_CLIENTS=2: two clients side by side, for trying sound and picture between two accounts).
# Without a display the clients run under Xvfb.
#
# Sound and video: as root, the platform and the clients run inside a network namespace of their own with
# the test addresses 10.77.0.1 and 10.77.0.2 (tests/avengine/in-media-netns.sh), where the media server
# offers its connections on 10.77.0.1; nothing reaches the machine's real network. As an ordinary user (or
# with QV_MEDIA_NETNS=0) it runs on the machine's own interfaces with [Media] Address of platform.ini: the
# default "auto" takes the address of the interface of the default route, which the platform names at start.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${QV_BUILD_DIR:-$here/build}"
bin="$build/bin"

if [ -z "${QV_IN_MEDIA_NETNS:-}" ]; then
  "$here/scripts/build.sh"
  if [ "${QV_MEDIA_NETNS:-1}" = "1" ] && [ "$(id -u)" = "0" ] && command -v unshare >/dev/null 2>&1; then
    exec "$here/tests/avengine/in-media-netns.sh" env QV_IN_MEDIA_NETNS=1 "$0" "$@"
  fi
fi

data="${QV_DATA_DIR:-$HOME/.local/share/quilvane-platform}"
mkdir -p "$data"

platform_pid=""
cleanup() {
  if [ -n "$platform_pid" ]; then kill "$platform_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

if [ -x "$bin/quilvane-platform" ]; then
  cfg="${QV_PLATFORM_CONFIG:-$bin/platform.ini}"
  media=()
  if [ -n "${QV_MEDIA_TEST_ADDRESS:-}" ]; then media=(--media-address "$QV_MEDIA_TEST_ADDRESS"); fi
  # The installation trusts the update programs that this platform signs.
  "$bin/quilvane-platform" --config "$cfg" --data-dir "$data" --export-update-key "$bin/update.pub"
  # ... and the connections (TLS) of this platform only: its certificate authority, made at its first start.
  "$bin/quilvane-platform" --config "$cfg" --data-dir "$data" --export-ca "$bin/platform-ca.pem"
  "$bin/quilvane-platform" --config "$cfg" --data-dir "$data" "${media[@]}" &
  platform_pid=$!
  # Wait until the login service answers (at most 10 s).
  for _ in $(seq 1 50); do
    if (exec 3<>/dev/tcp/127.0.0.1/7400) 2>/dev/null; then break; fi
    sleep 0.2
  done
fi

cd "$bin"
clients="${QV_CLIENTS:-1}"
run_clients() {
  local pids=()
  for _ in $(seq 1 "$clients"); do
    ./ChatRoom &
    pids+=($!)
  done
  wait "${pids[@]}"
}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export -f run_clients
  export clients
  xvfb-run -a -s "-screen 0 1600x900x24" bash -c run_clients
else
  run_clients
fi
