#!/usr/bin/env bash
# The cost of --check: the emulator benchmark's compute-bound sieve
# (tools/emu/sieve.vkt: loops over a global array, its counters locals)
# run by one vktrun with and without --check.  Prints the median CPU time
# (user + system, the emulator's child included) of each over BENCH_RUNS
# rounds (default 5) and the checked run's speed as a share of the usual
# one's.  Under --check a call before each block of the program's code
# checks the locals; the checked run must keep at least a quarter of the usual speed
# (the script fails otherwise).
#   bash tools/checkbench.sh VKTRUN
. "$(dirname "$0")/benchsetup.sh" checkbench "$@"
cp tools/emu/sieve.vkt "$work/sieve.vkt"
for ((r = 0; r < runs; ++r)); do
  time_run usual /dev/null sieve.vkt
  time_run check /dev/null --check sieve.vkt
done
usual=$(printf '%s\n' ${times[usual]} | median)
check=$(printf '%s\n' ${times[check]} | median)
share=$(awk -v a="$usual" -v b="$check" 'BEGIN { print a / b }')
printf 'usual    %8s s\ncheck    %8s s  %.2f of the usual speed (median CPU of %d runs)\n' "$usual" "$check" "$share" "$runs"
awk -v s="$share" 'BEGIN { exit !(s < 0.25) }' && { echo "checkbench: --check runs at less than a quarter of the usual speed"; exit 1; }
exit 0
