#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang into build-fuzz/ and runs each for the given seconds
# (default 30) on a copy of its seed corpus, so that a run never writes into the repository. Prints per
# target the inputs run, the speed and the coverage; fails on any crash, sanitizer report, leak, timeout or
# broken property, leaving the input in build-fuzz/artifacts/.
#
#   scripts/fuzz.sh            # 30 s a target (CI)
#   scripts/fuzz.sh 28800      # overnight: 8 hours a target
#   QV_FUZZ_TARGETS="fuzz_gbk fuzz_chat" scripts/fuzz.sh 60   # some targets only
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-30}"
case "$seconds" in '' | *[!0-9]*) echo "usage: $0 [seconds-per-target]" >&2; exit 2 ;; esac

"$here/scripts/setup.sh"
build="${QV_FUZZ_BUILD_DIR:-$here/build-fuzz}"
. "$here/scripts/build-env.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
fi
cmake --build "$build" -j "${QV_JOBS:-2}"

# The longest input each target tries: a few times its largest real message.
max_len() {
  case "$1" in
    fuzz_login_packets) echo 1024 ;;   # the largest packet is 648 bytes
    fuzz_gbk | fuzz_web_forms) echo 1024 ;;
    fuzz_chat | fuzz_update_signature) echo 2048 ;;
    fuzz_directory_reply) echo 8192 ;; # a directory of a few dozen areas
    fuzz_node_events) echo 8192 ;;     # a notification carries under 8000 bytes
    *) echo 4096 ;;                    # frames, INI files
  esac
}

# Qt reads no display and no user settings; leaks are checked (Qt's caches stay reachable); every
# sanitizer finding stops the target.
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

targets="${QV_FUZZ_TARGETS:-$(find "$build/fuzz" -maxdepth 1 -type f -executable -name 'fuzz_*' -printf '%f\n' | sort)}"
work="$build/run"
artifacts="$build/artifacts"
mkdir -p "$artifacts"
failed=()
printf '%-24s %12s %10s %8s %8s  %s\n' target executions exec/s cov ft result
for t in $targets; do
  exe="$build/fuzz/$t"
  [ -x "$exe" ] || { echo "fuzz: no target $t" >&2; exit 2; }
  corpus="$work/$t"
  rm -rf "$corpus"
  mkdir -p "$corpus"
  if [ -d "$here/fuzz/corpus/$t" ]; then cp -a "$here/fuzz/corpus/$t/." "$corpus/"; fi
  args=(-max_total_time="$seconds" -max_len="$(max_len "$t")" -timeout=20 -rss_limit_mb=2560
        -print_final_stats=1 -artifact_prefix="$artifacts/$t-")
  if [ -f "$here/fuzz/dict/$t.dict" ]; then args+=(-dict="$here/fuzz/dict/$t.dict"); fi
  log="$work/$t.log"
  status=0
  "$exe" "${args[@]}" "$corpus" >"$log" 2>&1 || status=$?
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)"
  speed="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n1)"
  last="$(grep -E '^#[0-9]+' "$log" | tail -n1 || true)"
  cov="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")"
  ft="$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")"
  if [ "$status" -eq 0 ]; then result=ok; else result="FAILED ($status)"; failed+=("$t"); fi
  printf '%-24s %12s %10s %8s %8s  %s\n' "$t" "${execs:-?}" "${speed:-?}" "${cov:-?}" "${ft:-?}" "$result"
  if [ "$status" -ne 0 ]; then
    echo "---- $t: last lines of $log"
    tail -n 60 "$log"
    echo "----"
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: failed: ${failed[*]} (inputs in $artifacts)" >&2
  exit 1
fi
echo "fuzz: every target ran ${seconds}s without a finding"
