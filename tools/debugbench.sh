#!/usr/bin/env bash
# The debugger's cost: a loop of a million rounds (several million
# instructions) run by one vktrun three ways: as usual, under --debug with
# no breakpoint, and under --debug with a breakpoint on a line it never
# reaches.  Prints the median CPU time (user + system, the emulator's child
# included) of each over BENCH_RUNS rounds (default 5) and its ratio to the
# usual run's.  The debugger adds no hook of its own without breakpoints,
# and one hook on the breakpoint's address with one: the first ratio should
# stay under 2, the second under 4 (and both near 1).
#   bash tools/debugbench.sh VKTRUN
. "$(dirname "$0")/benchsetup.sh" debugbench "$@"
cat > "$work/loop.vkt" <<'VKT'
extern int printf(char *format, ...);

int main()
{
  int i, s;
  s = 0;
  for (i = 0; i < 1000; i = i + 1) {
    int j;
    for (j = 0; j < 1000; j = j + 1) s = s + j;
  };
  if (s == 12345)
    printf("never\n");
  printf("%d\n", s);
  return 0;
}
VKT
printf 'run\nquit\n' > "$work/plain.cmd"
printf 'break 12\nrun\nquit\n' > "$work/break.cmd"
for ((r = 0; r < runs; ++r)); do
  time_run usual /dev/null loop.vkt
  time_run debug "$work/plain.cmd" --debug loop.vkt
  time_run break "$work/break.cmd" --debug loop.vkt
done
usual=$(printf '%s\n' ${times[usual]} | median)
for way in usual debug break; do
  m=$(printf '%s\n' ${times[$way]} | median)
  printf '%-6s %8s s  %.2f times the usual run (median CPU of %d runs)\n' "$way" "$m" \
    "$(awk -v a="$m" -v b="$usual" 'BEGIN { print a / b }')" "$runs"
done
