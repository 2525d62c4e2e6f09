#!/usr/bin/env bash
# Emulation speed against the processor engine alone and DOSBox: three
# compute-bound programs (a prime sieve, a recursive Fibonacci, a loop on
# registers) built once as .COM files and run
#   - by vktrun as users run it (the default instruction limit, the timer),
#   - by the engine alone (tools/engine.cpp: unicorn on the same image at
#     the same addresses, with no hook but the interrupt one),
#   - by DOSBox, dynamic core at maximum cycles (when it is installed):
#     the whole DOSBox run less the run of an empty program, so that its
#     start and end are not counted,
# alternating them in each of BENCH_RUNS rounds (default 5).  Prints the
# median CPU time (user + system, children included) of each with the
# least in brackets (the machine is shared: the least is the steadier
# figure), the instructions per second (the engine counts them, once), and
# vktrun's speed against the engine alone and against DOSBox.
#   bash tools/emubench.sh VKTRUN
. "$(dirname "$0")/benchsetup.sh" emubench "$@"
# The engine alone is built beside vktrun, with the same unicorn.
engine=$(dirname "$vktrun")/engine
[ -x "$engine" ] || { echo "emubench: no $engine (cmake --build BUILD --target engine)"; exit 1; }
cp "$engine" "$work/engine"
# The programs: tools/emu/*.vkt.
cp tools/emu/sieve.vkt tools/emu/fib.vkt tools/emu/regloop.vkt "$work/"
printf 'int main()\n{\n  return 0;\n}\n' > "$work/empty.vkt"
programs="sieve fib regloop"
for p in $programs empty; do
  (cd "$work" && "$vktrun" -o "$p.com" "$p.vkt" >/dev/null)
  want=$(cd "$work" && "$vktrun" "$p.com")
  got=$(cd "$work" && "$work/engine" "$p.com")
  [ "$want" = "$got" ] || { echo "emubench: $p: the engine printed '$got', vktrun '$want'"; exit 1; }
done

dosbox=$(command -v dosbox || true)
if [ -n "$dosbox" ]; then
  mkdir -p "$work/home"
  for p in $programs empty; do
    cat > "$work/$p.conf" <<CONF
[sdl]
output=surface
[dosbox]
memsize=16
[cpu]
core=dynamic
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[midi]
mpu401=none
mididevice=none
[autoexec]
mount c "$work"
c:
$p.com >NUL
exit
CONF
  done
fi
# One run: "seconds" of CPU, or a failure.
run() {
  local t st
  read -r t _ st < <(cd "$work" && "$work/cputime" 600 "$@")
  [ "$st" = 0 ] || { echo "emubench: $* ended with $st" >&2; exit 1; }
  echo "$t"
}
dosrun() {
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME="$work/home" run "$dosbox" -conf "$work/$1.conf" -exit
}
least() { sort -n | head -1; }
printf '%-8s %12s  %-22s %-22s %-22s %8s %8s\n' program instructions "vktrun s (least)" "engine s (least)" \
  "DOSBox s (least)" engine/vk dosbox/vk
for p in $programs; do
  n=$(cd "$work" && "$work/engine" --count "$p.com" 2>&1 >/dev/null)
  tv=() te=() td=()
  for ((r = 0; r < runs; ++r)); do
    tv+=("$(run "$vktrun" "$p.com")")
    te+=("$(run "$work/engine" "$p.com")")
    if [ -n "$dosbox" ]; then
      full=$(dosrun "$p")
      none=$(dosrun empty)
      td+=("$(awk -v a="$full" -v b="$none" 'BEGIN { d = a - b; if (d < 0.001) d = 0.001; printf "%.6f", d }')")
    fi
  done
  mv=$(printf '%s\n' "${tv[@]}" | median) lv=$(printf '%s\n' "${tv[@]}" | least)
  me=$(printf '%s\n' "${te[@]}" | median) le=$(printf '%s\n' "${te[@]}" | least)
  ips=$(awk -v n="$n" -v t="$mv" 'BEGIN { printf "%.0f M/s", n / t / 1e6 }')
  ipe=$(awk -v n="$n" -v t="$me" 'BEGIN { printf "%.0f M/s", n / t / 1e6 }')
  if [ -n "$dosbox" ]; then
    md=$(printf '%s\n' "${td[@]}" | median) ld=$(printf '%s\n' "${td[@]}" | least)
    ipd=$(awk -v n="$n" -v t="$md" 'BEGIN { printf "%.0f M/s", n / t / 1e6 }')
    dcol="$md ($ld) $ipd"
    dratio=$(awk -v a="$md" -v b="$mv" 'BEGIN { printf "%.2f", a / b }')
  else
    dcol="(no dosbox)" dratio=-
  fi
  printf '%-8s %12s  %-22s %-22s %-22s %8s %8s\n' "$p" "$n" "$mv ($lv) $ips" "$me ($le) $ipe" "$dcol" \
    "$(awk -v a="$me" -v b="$mv" 'BEGIN { printf "%.2f", a / b }')" "$dratio"
done
echo "(median CPU time of $runs alternating runs, least in brackets; instructions per second from the median;"
echo " engine/vk: vktrun's speed as a share of the engine alone's; dosbox/vk: how many times DOSBox's time vktrun's is)"
