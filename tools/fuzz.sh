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
bash tools/deps.sh clang libclang-rt-14-dev libunicorn-dev libcapstone-dev python3
bash tools/unicorn.sh

cmake -S . -B "$build" -DVKT_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_mox fuzz_mox_debug fuzz_mox_include \
  fuzz_asmmsg fuzz_lnkmsg fuzz_translate fuzz_dos mox

# Seeds: every program of the tests and examples, and the benchmark's
# shapes made small (8 to 64 KB: longer than any test program, so that
# long inputs are tried); for the include target each also as a main file
# that includes it; for the filters the captured tool output of the unit
# tests, where there is any, and the banners; for the translation the
# assembler files that mox writes for all those programs and the
# assembler tests; for the DOS services one input per service and per way
# out of the sandbox (tools/dosseeds.py).
seeds=$build/seeds
rm -rf "$seeds" && mkdir -p "$seeds/mox" "$seeds/include" "$seeds/filters" "$seeds/asm" "$seeds/dos" \
  "$seeds/long"
for divisor in 4 16 64; do
  mkdir -p "$seeds/long/$divisor"
  python3 tools/benchgen.py "$seeds/long/$divisor" "$divisor"
done
n=0
while IFS= read -r f; do
  n=$((n + 1))
  cp "$f" "$seeds/mox/$n.vkt"
  { printf 'include(inc.vkt)\nmain() { }\n%%%%\n'; cat "$f"; } > "$seeds/include/$n.vkt"
done < <({ find tests examples -name '*.vkt' | LC_ALL=C sort
           find "$seeds/long" -name '*.vkt' -size +8191c -size -65537c | LC_ALL=C sort; })
rm -rf "$seeds/long"
printf 'Turbo Assembler  Version 4.1\n\n**Error** prog.asm(12) Undefined symbol: X\n*Warning* prog.asm(3) text\nError messages:    1\n' \
  > "$seeds/filters/asm"
printf 'Turbo Link  Version 7.1\n\nError: Undefined symbol _X in module prog.asm\nWarning: No stack\nFatal: out of memory\n' \
  > "$seeds/filters/lnk"
cp tests/run-asm/*.asm "$seeds/asm/"
cp "$seeds"/mox/*.vkt runtime/vkt.h "$seeds/asm/"
(cd "$seeds/asm" && for f in *.vkt; do ../../mox -p "$f" >/dev/null 2>&1 || true; done && rm -f ./*.vkt vkt.h)
python3 tools/dosseeds.py "$seeds/dos"

# run TARGET SEEDS DICTIONARY [OPTION...]
run() {
  local target=$1 seed=$2 dict=$3
  shift 3
  local log=$build/$target.log
  mkdir -p "$build/corpus/$target"
  echo "== $target (${time_per_target} s)"
  local status=0
  (cd "$build" && "./tests/fuzz/$target" -max_total_time="$time_per_target" -timeout=10 \
     -rss_limit_mb=4096 -dict="../tests/fuzz/$dict" -print_final_stats=1 "$@" \
     "corpus/$target" "seeds/$seed") >"$log" 2>&1 || status=$?
  grep -aE '^stat::number_of_executed_units' "$log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    echo "$target FAILED (status $status); the whole log is $log"
  fi
  return "$status"
}
# The compiler and the translation take inputs up to 64 KB.
long=-max_len=65536
status=0
run fuzz_mox mox vkt.dict "$long" || status=1
run fuzz_mox_debug mox vkt.dict "$long" || status=1
run fuzz_mox_include include vkt.dict "$long" || status=1
run fuzz_asmmsg filters vkt.dict || status=1
run fuzz_lnkmsg filters vkt.dict || status=1
run fuzz_translate asm asm.dict "$long" || status=1
run fuzz_dos dos dos.dict || status=1
exit $status
