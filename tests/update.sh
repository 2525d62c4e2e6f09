#!/usr/bin/env bash
# Rewrites the expected lines of case files and run programs from what the
# current build does, for when an output changes on purpose:
#
#   tests/update.sh tests/cases/frame/stray_brace.vkt tests/run/echo.vkt ...
#
# Case files get their STDOUT, ERROR and EXIT lines, and each CHECK-NEXT that
# no longer matches, written anew; run programs their STDOUT and EXIT lines.
# Other CHECK lines are reported, not touched.  Read the diff before
# committing it.  The test build (make test, or BUILD=dir) must be current.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-test}
if [ $# -eq 0 ]; then
  echo "usage: tests/update.sh FILE..." >&2
  exit 2
fi
for tool in tests/caserun tests/runcheck run/vktrun; do
  [ -x "$build/$tool" ] || { echo "no $build/$tool: build the tests first (make test)" >&2; exit 2; }
done
status=0
for f in "$@"; do
  path=$(realpath "$f")
  case "$path" in
    "$root"/tests/cases/*/inputs/*) echo "$f: an input of other cases, not a test" >&2; status=1; continue ;;
    "$root"/tests/cases/*.vkt) "$build/tests/caserun" --update "$path" || status=1 ;;
    "$root"/tests/run/*.vkt | "$root"/tests/run-asm/*.asm | "$root"/examples/*.vkt)
      "$build/tests/runcheck" --update "$build/run/vktrun" "$path" || status=1 ;;
    *) echo "$f: neither a case file nor a run program" >&2; status=1 ;;
  esac
done
exit $status
