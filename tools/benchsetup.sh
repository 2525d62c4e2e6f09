# The common start of the benchmarks that time one vktrun: sourced as
#   . "$(dirname "$0")/benchsetup.sh" NAME "$@"
# it checks the one argument, sets `vktrun` (an absolute path), `runs`
# (BENCH_RUNS, default 5) and `work` (a scratch directory removed at the
# end), moves to the tree's top and builds the CPU-time helper there.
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
