#!/usr/bin/env bash
# Installs what is missing, builds, lays out the program folder, starts the bundled platform on loopback and
# then the client. Without a display the client runs under Xvfb.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/build.sh"
build="${QV_BUILD_DIR:-$here/build}"
bin="$build/bin"
data="${QV_DATA_DIR:-$HOME/.local/share/quilvane-platform}"
mkdir -p "$data"

platform_pid=""
cleanup() {
  if [ -n "$platform_pid" ]; then kill "$platform_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

if [ -x "$bin/quilvane-platform" ]; then
  cfg="${QV_PLATFORM_CONFIG:-$bin/platform.ini}"
  # The installation trusts the update programs that this platform signs.
  "$bin/quilvane-platform" --config "$cfg" --data-dir "$data" --export-update-key "$bin/update.pub"
  "$bin/quilvane-platform" --config "$cfg" --data-dir "$data" &
  platform_pid=$!
  # Wait until the login service answers (at most 10 s).
  for _ in $(seq 1 50); do
    if (exec 3<>/dev/tcp/127.0.0.1/7400) 2>/dev/null; then break; fi
    sleep 0.2
  done
fi

cd "$bin"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec_cmd=(xvfb-run -a -s "-screen 0 1280x800x24" ./ChatRoom)
else
  exec_cmd=(./ChatRoom)
fi
"${exec_cmd[@]}"
