#!/usr/bin/env bash
# The cost of counting: a compute-bound program (nested loops and a
# function called in the inner one, some 20 million instructions) run by
# one vktrun three ways: as usual, with --coverage and with
# --profile=lines.  Prints the median CPU time (user + system, the
# emulator's child included) of each over BENCH_RUNS rounds (default 5) and
# its ratio to the usual run's.  The counting adds a call per translated
# block, not per instruction: a counted run must take no more than three
# times the usual one's time (the script fails otherwise).
#   bash tools/countbench.sh VKTRUN
. "$(dirname "$0")/benchsetup.sh" countbench "$@"
cat > "$work/loop.vkt" <<'VKT'
extern int printf(char *format, ...);

int step(int s, int j)
{
  if (j > 500)
    return s + 1;
  return s + j;
}

int main()
{
  int i, s;
  s = 0;
  for (i = 0; i < 1000; i = i + 1) {
    int j;
    for (j = 0; j < 1000; j = j + 1) s = step(s, j);
  };
  printf("%d\n", s);
  return 0;
}
VKT
ways=(usual coverage profile)
for ((r = 0; r < runs; ++r)); do
  time_run usual /dev/null loop.vkt
  time_run coverage /dev/null --coverage loop.vkt
  time_run profile /dev/null --profile=lines loop.vkt
done
usual=$(printf '%s\n' ${times[usual]} | median)
slow=0
for way in "${ways[@]}"; do
  m=$(printf '%s\n' ${times[$way]} | median)
  ratio=$(awk -v a="$m" -v b="$usual" 'BEGIN { print a / b }')
  printf '%-9s %8s s  %.2f times the usual run (median CPU of %d runs)\n' "$way" "$m" "$ratio" "$runs"
  awk -v r="$ratio" 'BEGIN { exit !(r > 3) }' && slow=1
done
[ $slow -eq 0 ] || { echo "countbench: counting costs more than three times the usual run"; exit 1; }
