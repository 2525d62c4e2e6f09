#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for FUZZ_TIME seconds (default
# 60), seeded from the test programs and examples.  A crash, a hang, a
# sanitizer report or an undocumented exit status fails the run; the input
# that did it is left in build-fuzz/ as crash-*, timeout-* or leak-*.
set -euo pipefail
cd "$(dirname "$0")/.."
time_per_target=${FUZZ_TIME:-60}
build=build-fuzz
bash tools/deps.sh clang libclang-rt-14-dev

cmake -S . -B "$build" -DVKT_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_mox fuzz_mox_debug fuzz_mox_include \
  fuzz_asmmsg fuzz_lnkmsg

# Seeds: every program of the tests and examples; for the include target
# each also as a main file that includes it; for the filters the captured
# tool output of the unit tests, where there is any, and the banners.
seeds=$build/seeds
rm -rf "$seeds" && mkdir -p "$seeds/mox" "$seeds/include" "$seeds/filters"
n=0
while IFS= read -r f; do
  n=$((n + 1))
  cp "$f" "$seeds/mox/$n.vkt"
  { printf 'include(inc.vkt)\nmain() { }\n%%%%\n'; cat "$f"; } > "$seeds/include/$n.vkt"
done < <(find tests examples -name '*.vkt' | LC_ALL=C sort)
printf 'Turbo Assembler  Version 4.1\n\n**Error** prog.asm(12) Undefined symbol: X\n*Warning* prog.asm(3) text\nError messages:    1\n' \
  > "$seeds/filters/asm"
printf 'Turbo Link  Version 7.1\n\nError: Undefined symbol _X in module prog.asm\nWarning: No stack\nFatal: out of memory\n' \
  > "$seeds/filters/lnk"

run() {
  local target=$1 seed=$2
  local log=$build/$target.log
  mkdir -p "$build/corpus/$target"
  echo "== $target (${time_per_target} s)"
  local status=0
  (cd "$build" && "./tests/fuzz/$target" -max_total_time="$time_per_target" -timeout=10 \
     -rss_limit_mb=4096 -dict=../tests/fuzz/vkt.dict -print_final_stats=1 \
     "corpus/$target" "seeds/$seed") >"$log" 2>&1 || status=$?
  grep -aE '^stat::number_of_executed_units' "$log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    echo "$target FAILED (status $status); the whole log is $log"
  fi
  return "$status"
}
status=0
run fuzz_mox mox || status=1
run fuzz_mox_debug mox || status=1
run fuzz_mox_include include || status=1
run fuzz_asmmsg filters || status=1
run fuzz_lnkmsg filters || status=1
exit $status
