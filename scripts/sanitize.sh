#!/usr/bin/env bash
# Builds the parsers and services with their tests under AddressSanitizer and UndefinedBehaviorSanitizer
# (gcc, QV_SANITIZE=ON) into build-asan/ and runs them through CTest: the tests of common/ (GBK, INI
# files, packets, room protocol, chat codes), the hall socket component, the platform (login, web and
# room services, store, the platform process) and the room engine against the room service. Any report
# (memory error, undefined behaviour, leak) fails the test that made it, and so the run.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
build="${QV_ASAN_BUILD_DIR:-$here/build-asan}"
. "$here/scripts/build-env.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=ON
fi
started=$SECONDS
cmake --build "$build" -j "${QV_JOBS:-2}"
built=$SECONDS

export QT_QPA_PLATFORM=offscreen
# Leaks are looked for at every exit, without suppressions: the test programs finish what they let go of
# before they end (tests/support/TestMain.cpp), so Qt's own memory at exit is still reachable and nothing
# needs hiding. If a library's memory ever must be, name it in a suppressions file here
# (LSAN_OPTIONS=suppressions=...) instead of turning leak detection off. Every finding fails its test.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:strict_init_order=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$build"
status=0
ctest --output-on-failure -j "${QV_JOBS:-2}" --timeout 600 "$@" || status=$?
echo "sanitize: build $((built - started)) s, tests $((SECONDS - built)) s"
exit "$status"
