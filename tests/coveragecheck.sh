#!/usr/bin/env bash
# Runs one case of tests/coverage: the case's folder is copied to a scratch
# directory and vktrun runs there once for each line of its `runs` file (the
# line holds vktrun's arguments).  What the runs write (standard output and
# error together, each run's exit status after it) must be the case's
# `transcript`, the .gcov files left must be those of its `expect` folder,
# and when the case has a `gcovr.txt`, gcovr's summary of the .gcov files
# (read as they are, --use-gcov-files) must be that.
#
#   coveragecheck.sh VKTRUN DIR CASE
set -u
vktrun=$1 dir=$2 case=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp -r "$dir/$case/." "$tmp/"
rm -rf "$tmp/expect" "$tmp/runs" "$tmp/transcript" "$tmp/gcovr.txt"
out=$(mktemp)
trap 'rm -rf "$tmp" "$out"' EXIT
while IFS= read -r line || [ -n "$line" ]; do
  read -r -a args <<<"$line"
  (cd "$tmp" && "$vktrun" "${args[@]}" </dev/null >>"$out" 2>&1)
  echo "[vktrun status $?]" >>"$out"
done <"$dir/$case/runs"
bad=0
# A fault's message names the machine address, which moves with the
# run-time library.
sed -i -E 's/ at [0-9A-F]{4}:[0-9A-F]{4}/ at SEG:OFF/g' "$out"
if ! diff -u "$dir/$case/transcript" "$out"; then
  echo "coverage case $case: the transcript differs from $dir/$case/transcript"
  bad=1
fi
expected=$(cd "$dir/$case/expect" && ls -- *.gcov 2>/dev/null | sort)
written=$(cd "$tmp" && ls -- *.gcov 2>/dev/null | sort)
if [ "$expected" != "$written" ]; then
  echo "coverage case $case: .gcov files written: ${written:-none}; expected: ${expected:-none}"
  bad=1
fi
for f in $expected; do
  [ -f "$tmp/$f" ] || continue
  diff -u "$dir/$case/expect/$f" "$tmp/$f" || { echo "coverage case $case: $f differs"; bad=1; }
done
if [ -f "$dir/$case/gcovr.txt" ]; then
  command -v gcovr >/dev/null || { echo "coverage case $case: gcovr is not installed (tools/deps.sh gcovr)"; exit 1; }
  (cd "$tmp" && gcovr --use-gcov-files --keep -r . 2>&1) >"$out"
  diff -u "$dir/$case/gcovr.txt" "$out" || { echo "coverage case $case: gcovr's summary differs"; bad=1; }
fi
exit $bad
