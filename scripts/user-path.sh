#!/usr/bin/env bash
# Walks the main user path on a real X display (Xvfb) with real input and leaves a screenshot of each step:
# sign in by typing and clicking 登录, the hall, a room entered by a click on its link, a chat line sent with
# Enter, 公麦 from the microphone button, a gift from the panel, then rooms entered by keyboard, through the
# password prompt and from an area page. The steps are the user-path tests (tests/e2e/test_UserPaths.cpp)
# against a platform of their own on loopback.
#   scripts/user-path.sh [folder]     # pictures go to the folder (default build/user-path)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${QV_BUILD_DIR:-$here/build}"
shots="$(realpath -m "${1:-$build/user-path}")"
"$here/scripts/build.sh"
rm -rf "$shots"
mkdir -p "$shots"
export QV_USER_PATH_SHOTS="$shots"
export QT_QPA_PLATFORM=xcb
# The embedded browser's sandbox cannot run as root; no GPU on Xvfb.
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---no-sandbox --disable-gpu}"
xvfb-run -a -s "-screen 0 1600x900x24" "$build/tests/test_e2e_user_paths"
echo "user-path: screenshots in $shots:"
ls "$shots"
