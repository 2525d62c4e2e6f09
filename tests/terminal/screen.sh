#!/usr/bin/env bash
# The text screen on a real terminal: vktrun runs tests/terminal/screen.vkt
# in a detached tmux session of a fixed size, and what the pane shows is
# checked (capture-pane):
#   wait   80x25: the window drawn on the alternate screen while the
#          program waits for a key (frame, Cyrillic, colours, the DOS
#          output on the screen); after the key, the normal screen with
#          the final picture and the exit status 0
#   fault  the program divides by zero after drawing: the normal screen
#          with the final picture, the message after it, status 251, the
#          alternate screen off and the terminal's settings sane
#   ctrlc  Ctrl-C while the program waits: status 130, the terminal put
#          back and the final screen shown
#   small  60x20: a note that the terminal is too small, no picture; the
#          final screen still printed at the end
#
#   screen.sh VKTRUN
#
# Status 77 (skipped) when tmux is missing.
set -u
vktrun=$1
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v tmux >/dev/null 2>&1; then
  echo "skipped: tmux is not installed (tools/deps.sh tmux installs it)"
  exit 77
fi
work=$(mktemp -d)
socket="vkt-screen-$$"
cleanup() {
  tmux -L "$socket" kill-server >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
export LANG=C.UTF-8 LC_ALL=C.UTF-8
cp "$here/screen.vkt" "$work/screen.vkt"
failures=0
fail() {
  echo "FAIL ($1): $2"
  echo "--- the pane:"
  cat "$work/pane"
  failures=$((failures + 1))
}

# Waits (up to a minute: the sanitizer build compiles slowly) until the
# pane of session $1 shows $2; the pane is then in $work/pane.
wait_for() {
  for _ in $(seq 600); do
    tmux -L "$socket" capture-pane -p -t "$1" >"$work/pane" 2>/dev/null
    grep -qF -- "$2" "$work/pane" && return 0
    sleep 0.1
  done
  return 1
}

# Starts session $1 of $2 columns and $3 rows, running vktrun with the
# argument $4, then the status and the terminal's settings (the shell
# outlives a Ctrl-C that ends vktrun).
start() {
  tmux -L "$socket" -f /dev/null new-session -d -s "$1" -x "$2" -y "$3" \
    "trap : INT; cd '$work' && '$vktrun' screen.vkt $4; echo STATUS=\$?; stty -a | tr ' ;' '\n\n' | grep -xE -- '-?(icanon|echo|isig|opost)' | tr '\n' ' '; echo END; sleep 120"
}

# wait: the picture while the program waits for its key.
start wait 80 25 w
if ! wait_for wait "DOS text"; then
  fail wait "the screen did not come"
else
  grep -qF "╔══════════╗" "$work/pane" || fail wait "no frame in box drawing characters"
  grep -qF "Привет" "$work/pane" || fail wait "no Cyrillic word"
  grep -qE "^DOS text        after a tab" "$work/pane" || fail wait "the DOS output is not on the screen's row 13"
  sed -n 13p "$work/pane" | grep -q "^DOS text" || fail wait "the DOS output is not on row 13"
  tmux -L "$socket" capture-pane -p -e -t wait >"$work/colours"
  grep -q $'\e\\[[0-9;]*44m' "$work/colours" || fail wait "no blue background in the colours"
  grep -q $'\e\\[[0-9;]*91m[^\e]*RED' "$work/colours" || fail wait "no light red RED"
  [ "$(tmux -L "$socket" display -p -t wait '#{alternate_on}')" = 1 ] || fail wait "not on the alternate screen"
  tmux -L "$socket" send-keys -t wait x Enter
  if ! wait_for wait "END"; then
    fail wait "the run did not end after the key"
  else
    grep -qF "STATUS=0" "$work/pane" || fail wait "status not 0"
    grep -qF "Привет" "$work/pane" || fail wait "the final screen is not on the normal screen"
    [ "$(tmux -L "$socket" display -p -t wait '#{alternate_on}')" = 0 ] || fail wait "still on the alternate screen"
  fi
fi

# fault: the terminal is put back, the final picture and the message shown.
start fault 80 25 f
if ! wait_for fault "END"; then
  fail fault "the run did not end"
else
  grep -qF "STATUS=251" "$work/pane" || fail fault "status not 251"
  grep -qF "╔══════════╗" "$work/pane" || fail fault "no final picture"
  grep -qF "division overflow" "$work/pane" || fail fault "no message"
  # The message comes after the picture.
  picture=$(grep -nF "Привет" "$work/pane" | head -1 | cut -d: -f1)
  message=$(grep -nF "division overflow" "$work/pane" | head -1 | cut -d: -f1)
  [ -n "$picture" ] && [ -n "$message" ] && [ "$picture" -lt "$message" ] || fail fault "the message is not after the picture"
  for flag in icanon echo isig opost; do
    grep -E "END" "$work/pane" | grep -qE "(^| )$flag( |$)" || fail fault "stty shows $flag off"
  done
  [ "$(tmux -L "$socket" display -p -t fault '#{alternate_on}')" = 0 ] || fail fault "still on the alternate screen"
  [ "$(tmux -L "$socket" display -p -t fault '#{cursor_flag}')" = 1 ] || fail fault "the cursor stays hidden"
fi

# ctrlc: Ctrl-C while the program waits ends it (status 130) and the
# terminal is put back with the final screen.
start ctrlc 80 25 w
if ! wait_for ctrlc "DOS text"; then
  fail ctrlc "the screen did not come"
else
  tmux -L "$socket" send-keys -t ctrlc C-c
  if ! wait_for ctrlc "END"; then
    fail ctrlc "the run did not end at Ctrl-C"
  else
    grep -qF "STATUS=130" "$work/pane" || fail ctrlc "status not 130"
    grep -qF "Привет" "$work/pane" || fail ctrlc "no final screen on the normal screen"
    [ "$(tmux -L "$socket" display -p -t ctrlc '#{alternate_on}')" = 0 ] || fail ctrlc "still on the alternate screen"
  fi
fi

# small: the note instead of a garbled picture.
start small 60 20 w
if ! wait_for small "smaller than"; then
  fail small "no note about the terminal's size"
else
  grep -qF "(60x20)" "$work/pane" || fail small "the note does not give the terminal's size"
  grep -qF "(80x25)" "$work/pane" || fail small "the note does not give the screen's size"
  grep -qF "Привет" "$work/pane" && fail small "a picture despite the note"
  tmux -L "$socket" send-keys -t small x Enter
  if ! wait_for small "END"; then
    fail small "the run did not end after the key"
  else
    grep -qF "STATUS=0" "$work/pane" || fail small "status not 0"
    grep -qF "Привет" "$work/pane" || fail small "no final screen on the normal screen"
  fi
fi

[ "$failures" -eq 0 ] && echo "the screen on a terminal: all cases pass"
[ "$failures" -eq 0 ]
