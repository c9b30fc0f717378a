#!/usr/bin/env bash
# Configures and builds the whole tree into build/ (ccache when present). Used by run.sh and test.sh.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
build="${QV_BUILD_DIR:-$here/build}"
# Let ccache share objects between clones of the tree in different folders (CI builds a fresh clone).
export CCACHE_BASEDIR="$here"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
gen=()
if command -v ninja >/dev/null 2>&1; then gen=(-G Ninja); fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
jobs="$(nproc 2>/dev/null || echo 2)"
cmake --build "$build" -j "$jobs"
