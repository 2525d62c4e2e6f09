#!/usr/bin/env bash
# Emulation speed: two vktrun builds side by side on two compute-bound
# programs (a prime sieve run many times over, a few hundred million
# instructions in loops without calls; and a recursive Fibonacci, a call
# every dozen instructions), alternating them in each round.  Prints the
# median and the least CPU time (user + system, the emulator's child
# included) of each over BENCH_RUNS rounds (default 5) and the ratio
# new/old of the medians, once with an instruction limit (the default way
# to run, which counts instructions) and once with --limit=0.  (On a
# shared virtual machine the times of one binary can fall in two groups
# far apart; compare the least times then.)  For a change to the
# processor loop (hooks, the clock, the ports): the ratio should stay
# under 1.10.
#   bash tools/runbench.sh OLD_VKTRUN NEW_VKTRUN
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: runbench.sh OLD_VKTRUN NEW_VKTRUN"; exit 2; }
abs() { case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
old=$(abs "$1")
new=$(abs "$2")
cd "$(dirname "$0")/.."
runs=${BENCH_RUNS:-5}
for v in "$old" "$new"; do [ -x "$v" ] || { echo "runbench: no vktrun at $v"; exit 2; }; done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -O2 -o "$work/cputime" tools/cputime.cpp
# The programs: tools/emu/*.vkt.
cp tools/emu/sieve.vkt tools/emu/fib.vkt "$work/"
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
least() { sort -n | head -1; }
for program in sieve fib; do
for limit in --limit=4000000000 --limit=0; do
  told=() tnew=()
  for ((r = 0; r < runs; ++r)); do
    for which in old new; do
      v=$old; [ $which = new ] && v=$new
      read -r t _ st < <(cd "$work" && "$work/cputime" 600 "$v" $limit $program.vkt)
      [ "$st" = 0 ] || { echo "runbench: $v $limit ended with $st"; exit 1; }
      if [ $which = old ]; then told+=("$t"); else tnew+=("$t"); fi
    done
  done
  mo=$(printf '%s\n' "${told[@]}" | median)
  mn=$(printf '%s\n' "${tnew[@]}" | median)
  lo=$(printf '%s\n' "${told[@]}" | least)
  ln=$(printf '%s\n' "${tnew[@]}" | least)
  printf '%-6s %-20s old %8s s  new %8s s  new/old %.3f  (median CPU of %d runs; least %s s, %s s)\n' \
    "$program" "$limit" "$mo" "$mn" "$(awk -v a="$mn" -v b="$mo" 'BEGIN { print a / b }')" "$runs" "$lo" "$ln"
done
done
