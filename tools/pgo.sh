#!/usr/bin/env bash
# The first steps of a profile-optimized release build (Makefile `all`):
#
#   tools/pgo.sh BUILD_DIR JOBS
#
# builds mox with profiling into BUILD_DIR/pgo-gen, runs it over every
# .vkt of tests/ and examples/ (plain and with -d -v, as the snapshot
# tools do) and keeps the profile in BUILD_DIR/pgo-data.  The training runs
# again only when the profiling mox was rebuilt; then BUILD_DIR is cleaned,
# so that the optimized build that follows compiles with the new profile.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1 jobs=${2:-2}
gen=$build/pgo-gen data=$PWD/$build/pgo-data

cmake -S . -B "$gen" -DCMAKE_BUILD_TYPE=Release -DVKT_TESTS=OFF -DVKT_PGO=generate \
  -DVKT_PGO_DIR="$data" >/dev/null
cmake --build "$gen" -j "$jobs" --target mox
[ -f "$data/stamp" ] && [ "$data/stamp" -nt "$gen/mox" ] && exit 0

echo "-- training the profile on tests/ and examples/"
rm -rf "$data" && mkdir -p "$data"
mox=$PWD/$gen/mox
scratch=$(mktemp -d); trap 'rm -rf "$scratch"' EXIT
find tests examples -name '*.vkt' | LC_ALL=C sort | while IFS= read -r f; do
  for opts in "-p" "-p -d -v"; do
    rm -rf "$scratch/w" && mkdir -p "$scratch/w" && cp -r "$(dirname "$f")"/. "$scratch/w"/
    (cd "$scratch/w" && timeout 20 "$mox" $opts "$(basename "$f")" >/dev/null 2>&1) || true
  done
done
touch "$data/stamp"
if [ -f "$build/CMakeCache.txt" ]; then cmake --build "$build" --target clean >/dev/null; fi
