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
cat > "$work/sieve.vkt" <<'VKT'
extern int printf(char *format, ...);

char sieve[15000];

int main()
{
  int i, j, r, n;
  for (r = 0; r < 400; r = r + 1) {
    for (i = 0; i < 15000; i = i + 1) sieve[i] = 0;
    n = 0;
    for (i = 2; i < 15000; i = i + 1)
      if (!sieve[i]) {
        n = n + 1;
        for (j = i + i; j < 15000; j = j + i)
          sieve[j] = 1;
      };
  };
  printf("%d\n", n);
  return 0;
}
VKT
cat > "$work/calls.vkt" <<'VKT'
extern int printf(char *format, ...);

int fib(int n)
{
  if (n < 2) return n;
  return fib(n - 1) + fib(n - 2);
}

int main()
{
  int r, s;
  s = 0;
  for (r = 0; r < 40; r = r + 1) s = s + fib(22);
  printf("%d\n", s);
  return 0;
}
VKT
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
least() { sort -n | head -1; }
for program in sieve calls; do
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
