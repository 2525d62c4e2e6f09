#!/usr/bin/env bash
# Compile-speed benchmark: generates VKT programs of several shapes, each
# with a C twin where the peers can compile it, and measures mox side by side
# with tcc, bcc (bcc -ansi -S) and gcc -O0 -S, alternating the compilers in
# each round.  Prints per shape the median CPU time (user + system) of
# BENCH_RUNS rounds (default 5), the ratio mox/tcc, and the peak memory of mox
# and of tcc with their ratio (the goal: mox at most 1.5 times tcc).
#   make bench            (or: bash tools/bench.sh [MOX])
set -euo pipefail
# A relative MOX is relative to the caller's directory.
case ${1:-} in "") mox= ;; /*) mox=$1 ;; *) mox=$PWD/$1 ;; esac
cd "$(dirname "$0")/.."
root=$PWD
mox=${mox:-$root/build/mox}
runs=${BENCH_RUNS:-5}
[ -x "$mox" ] || { echo "bench: no mox at $mox (run make first)"; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 tools/benchgen.py "$work"

# seconds of CPU, peak KB and exit status of one command, as "cpu kb status"
# (a run over BENCH_LIMIT seconds, default 120, counts as that long)
g++ -O2 -o "$work/cputime" tools/cputime.cpp
measure() { "$work/cputime" "${BENCH_LIMIT:-120}" "$@"; }
median() { sort -n | awk '{ a[NR] = $1 } END { if (NR == 0) print "-"; else print a[int((NR + 1) / 2)] }'; }

# One run of compiler NAME in the work directory: its CPU time is added to
# cpu[NAME], its peak memory to peak[NAME].  The time of a compilation that
# failed means nothing, so such a compiler is shown as "fail" (or "limit"
# when it ran out of time) for the shape.
run() {
  local name=$1 t kb st
  shift
  read -r t kb st < <(cd "$work" && measure "$@")
  cpu[$name]+="$t "
  if [ "$kb" -gt "${peak[$name]:-0}" ]; then peak[$name]=$kb; fi
  if [ "$st" = 124 ]; then bad[$name]=limit; elif [ "$st" != 0 ]; then bad[$name]=${bad[$name]:-fail}; fi
}
# The median time of compiler NAME, or why there is none.
shown() {
  if [ -n "${bad[$1]:-}" ]; then echo "${bad[$1]}"; else tr ' ' '\n' <<<"${cpu[$1]:-}" | grep . | median || true; fi
}
number() { [[ $1 =~ ^[0-9.]+$ ]]; }

printf '%-16s %9s %9s %9s %9s %8s %10s %10s %8s\n' shape mox tcc bcc gcc mox/tcc "mox peak" "tcc peak" peak/tcc
for vkt in "$work"/*.vkt; do
  shape=$(basename "$vkt" .vkt)
  c="$work/$shape.c"
  declare -A cpu=() peak=() bad=()
  for ((r = 0; r < runs; ++r)); do
    run mox "$mox" -p $(cat "$work/$shape.opts" 2>/dev/null) "$shape.vkt"
    if [ -f "$c" ]; then
      if command -v tcc >/dev/null; then run tcc tcc -c -o "$work/t.o" "$c"; fi
      if command -v bcc >/dev/null; then run bcc bcc -ansi -S -o "$work/b.s" "$c"; fi
      if command -v gcc >/dev/null; then run gcc gcc -O0 -S -o "$work/g.s" "$c"; fi
    fi
  done
  m=$(shown mox) tc=$(shown tcc) bc=$(shown bcc) gc=$(shown gcc)
  ratio=-
  if number "$m" && number "$tc" && awk "BEGIN { exit !($tc > 0) }"; then ratio=$(awk "BEGIN { printf \"%.2f\", $m / $tc }"); fi
  mpk=${peak[mox]:-0} tpk=- pratio=-
  if [ -n "${peak[tcc]:-}" ] && [ -z "${bad[tcc]:-}" ]; then
    tpk="${peak[tcc]} KB"
    if [ -z "${bad[mox]:-}" ]; then pratio=$(awk "BEGIN { printf \"%.2f\", $mpk / ${peak[tcc]} }"); fi
  fi
  printf '%-16s %9s %9s %9s %9s %8s %7d KB %10s %8s\n' "$shape" "$m" "$tc" "$bc" "$gc" "$ratio" "$mpk" "$tpk" "$pratio"
  unset cpu peak bad
done
