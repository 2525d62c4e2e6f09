#!/usr/bin/env bash
# The debugger on a real terminal (tmux): the prompt, line editing (a
# character rubbed out and another typed) and the history (the up arrow
# brings back a command), with the program's output interleaved.
#   debugtty.sh VKTRUN
set -u
vktrun=$1
command -v tmux >/dev/null || { echo "tmux is missing: skipped"; exit 77; }
tmp=$(mktemp -d)
session=vdb$$
trap 'tmux kill-session -t "$session" 2>/dev/null; rm -rf "$tmp"' EXIT
cat >"$tmp/prog.vkt" <<'VKT'
extern int printf(char *format, ...);

int main()
{
  int x;
  x = 6;
  x = x * 7;
  printf("answer %d\n", x);
  return 0;
}
VKT
cd "$tmp" || exit 1
tmux -L "$session" new-session -d -s "$session" -x 100 -y 40 \
  "'$vktrun' --debug prog.vkt; echo \"[status \$?]\"; sleep 30"
screen() { tmux -L "$session" capture-pane -p -t "$session"; }
waitfor() {
  for _ in $(seq 200); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  echo "debugtty: no '$1' on the screen:"
  screen
  exit 1
}
keys() { tmux -L "$session" send-keys -t "$session" "$@"; }
waitfor "(vdb)"
keys "break 7" Enter
waitfor "Breakpoint 1 at prog.vkt:7"
keys "run" Enter
waitfor "Breakpoint 1, main () at prog.vkt:7"
# "print y", rubbed out to "print " and made "print x".
keys "print y" BSpace "x" Enter
waitfor '$1 = 6'
keys "next" Enter
waitfor 'printf("answer %d'
# The history: the up arrow twice brings back "print x", run again after
# the step.
keys Up Up Enter
waitfor '$2 = 42'
keys "continue" Enter
waitfor "answer 42"
waitfor "[the program ended with status 0]"
keys "quit" Enter
waitfor "[status 0]"
tmux -L "$session" kill-server 2>/dev/null
echo "debugtty: the session on a terminal went as it should"
