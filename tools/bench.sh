#!/usr/bin/env bash
# Compile-speed benchmark: generates VKT programs of several shapes, each
# with a C twin where the peers can compile it, and measures mox side by side
# with tcc, bcc (bcc -ansi -S) and gcc -O0 -S, alternating the compilers in
# each round.  Prints per shape the median CPU time (user + system) of
# BENCH_RUNS rounds (default 5), the ratio mox/tcc and mox's peak memory.
#   make bench            (or: bash tools/bench.sh [MOX])
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
mox=${1:-$root/build/mox}
runs=${BENCH_RUNS:-5}
[ -x "$mox" ] || { echo "bench: no mox at $mox (run make first)"; exit 2; }
[ -x /usr/bin/time ] || { echo "bench: /usr/bin/time is missing (Debian package time)"; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 tools/benchgen.py "$work"

# seconds of CPU and peak KB of one command, as "cpu kb"
measure() {
  local out
  # A run over BENCH_LIMIT seconds (default 120) counts as that long.
  /usr/bin/time -o "$work/time.txt" -f '%U %S %M' timeout "${BENCH_LIMIT:-120}" "$@" >/dev/null 2>&1 || true
  out=$(tail -1 "$work/time.txt")
  awk '{ printf "%.3f %d\n", $1 + $2, $3 }' <<<"$out"
}
median() { sort -n | awk '{ a[NR] = $1 } END { if (NR == 0) print "-"; else print a[int((NR + 1) / 2)] }'; }

printf '%-16s %9s %9s %9s %9s %8s %10s\n' shape mox tcc bcc gcc mox/tcc "mox peak"
for vkt in "$work"/*.vkt; do
  shape=$(basename "$vkt" .vkt)
  c="$work/$shape.c"
  declare -A cpu=()
  peak=0
  for ((r = 0; r < runs; ++r)); do
    read -r t kb < <(cd "$work" && measure "$mox" -p $(cat "$work/$shape.opts" 2>/dev/null) "$shape.vkt")
    cpu[mox]+="$t "
    [ "$kb" -gt "$peak" ] && peak=$kb
    if [ -f "$c" ]; then
      command -v tcc >/dev/null && { read -r t kb < <(measure tcc -c -o "$work/t.o" "$c"); cpu[tcc]+="$t "; }
      command -v bcc >/dev/null && { read -r t kb < <(cd "$work" && measure bcc -ansi -S -o "$work/b.s" "$c"); cpu[bcc]+="$t "; }
      command -v gcc >/dev/null && { read -r t kb < <(measure gcc -O0 -S -o "$work/g.s" "$c"); cpu[gcc]+="$t "; }
    fi
  done
  m=$(tr ' ' '\n' <<<"${cpu[mox]}" | grep . | median)
  tc=$(tr ' ' '\n' <<<"${cpu[tcc]:-}" | grep . | median || true); tc=${tc:--}
  bc=$(tr ' ' '\n' <<<"${cpu[bcc]:-}" | grep . | median || true); bc=${bc:--}
  gc=$(tr ' ' '\n' <<<"${cpu[gcc]:-}" | grep . | median || true); gc=${gc:--}
  ratio=-
  if [ "$tc" != "-" ] && awk "BEGIN { exit !($tc > 0) }"; then ratio=$(awk "BEGIN { printf \"%.2f\", $m / $tc }"); fi
  printf '%-16s %9s %9s %9s %9s %8s %7d KB\n' "$shape" "$m" "$tc" "$bc" "$gc" "$ratio" "$peak"
  unset cpu
done
