#!/usr/bin/env bash
# Builds the two Debian packages from the build tree: quilvane-client and quilvane-platform
# (see docs/install.md).
#   scripts/package.sh [folder]     # the .deb files go to the folder (default build/packages)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
build="${QV_BUILD_DIR:-$here/build}"
out="$(realpath -m "${1:-$build/packages}")"
. "$here/scripts/build-env.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
jobs="$(nproc 2>/dev/null || echo 2)"
# Only what the packages hold; the tests are not needed for them.
cmake --build "$build" -j "$jobs" --target ChatRoom ClientModule ClientSocket AVEngine quilvane-platform \
  qvinstalldata qvappicons
mkdir -p "$out"
(cd "$build" && cpack -G DEB -B "$out")
rm -rf "$out/_CPack_Packages"
ls -1 "$out"/*.deb
