#!/usr/bin/env bash
# Runs one debugger session of tests/debug: NAME.vkt under `vktrun --debug`
# with the commands of NAME.cmd on its standard input, and compares what it
# writes (standard output and error together, then vktrun's exit status)
# with NAME.out.  A command line that starts with '!' is the driver's own:
#   !wait TEXT   wait until the transcript so far holds TEXT
#   !sleep S     wait S seconds
#   !sigint      send SIGINT to vktrun, as Ctrl-C does
#   !mask EXPR   rewrite the transcript with the sed -E expression EXPR
#                before comparing (machine addresses, which move with the
#                run-time library)
#
# NAME.opts, when there is one, holds more options for vktrun (mox's too).
#
#   debugcheck.sh VKTRUN DIR NAME
set -u
vktrun=$1 dir=$2 name=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$dir" || exit 1
mkfifo "$tmp/in"
masks=()
options=()
[ -f "$name.opts" ] && read -r -a options <"$name.opts"
"$vktrun" --debug "${options[@]}" "$name.vkt" <"$tmp/in" >"$tmp/out" 2>&1 &
pid=$!
exec 3>"$tmp/in"
while IFS= read -r line || [ -n "$line" ]; do
  case $line in
    '!wait '*)
      text=${line#!wait }
      for _ in $(seq 300); do
        grep -qF -- "$text" "$tmp/out" && break
        sleep 0.1
      done ;;
    '!sleep '*) sleep "${line#!sleep }" ;;
    '!sigint') kill -INT "$pid" ;;
    '!mask '*) masks+=("${line#!mask }") ;;
    *) printf '%s\n' "$line" >&3 ;;
  esac
done <"$name.cmd"
exec 3>&-
wait "$pid"
echo "[vktrun status $?]" >>"$tmp/out"
# A fault's message names the machine address, which moves with the
# run-time library.
sed -i -E 's/ at [0-9A-F]{4}:[0-9A-F]{4}/ at SEG:OFF/g' "$tmp/out"
for mask in "${masks[@]}"; do sed -i -E "$mask" "$tmp/out"; done
if ! diff -u "$name.out" "$tmp/out"; then
  echo "debug session $name: the transcript differs from $dir/$name.out"
  exit 1
fi
