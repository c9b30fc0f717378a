#!/usr/bin/env bash
# Configures and builds the whole tree into build/ (ccache when present). Used by run.sh and test.sh.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
build="${QV_BUILD_DIR:-$here/build}"
. "$here/scripts/build-env.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
jobs="$(nproc 2>/dev/null || echo 2)"
cmake --build "$build" -j "$jobs"
