# The common start of the benchmarks that time one vktrun: sourced as
#   . "$(dirname "$0")/benchsetup.sh" NAME "$@"
# it checks the one argument, sets `vktrun` (an absolute path), `runs`
# (BENCH_RUNS, default 5) and `work` (a scratch directory removed at the
# end), moves to the tree's top and builds the CPU-time helper there; gives
# `median` (of numbers on standard input) and `time_run`.
set -euo pipefail
bench_name=$1
shift
[ $# -eq 1 ] || { echo "usage: $bench_name.sh VKTRUN"; exit 2; }
case $1 in /*) vktrun=$1 ;; *) vktrun=$PWD/$1 ;; esac
[ -x "$vktrun" ] || { echo "$bench_name: no vktrun at $vktrun"; exit 2; }
cd "$(dirname "${BASH_SOURCE[0]}")/.."
runs=${BENCH_RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -O2 -o "$work/cputime" tools/cputime.cpp
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
# One run of vktrun in the scratch directory, timed: `time_run WAY INPUT
# ARGUMENT...` adds its CPU time to times[WAY]; a run that fails ends the
# benchmark.
declare -A times
time_run() {
  local way=$1 input=$2 t st
  shift 2
  read -r t _ st < <(cd "$work" && "$work/cputime" 600 "$vktrun" "$@" <"$input" 2>/dev/null)
  [ "$st" = 0 ] || { echo "$bench_name: the $way run ended with $st"; exit 1; }
  times[$way]+="$t "
}
