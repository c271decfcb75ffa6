#!/usr/bin/env bash
# Runs the shell demo in a tmux pane: resize, view switching, the filter, the
# palette, the help overlay, the mouse wheel, an action dialog, and ctrl+c
# leaving the terminal as it was.
set -euo pipefail
demo=$1
tmp=$(mktemp -d)
sock="shell-demo-$$"
t() { tmux -L "$sock" -f /dev/null "$@"; }
cleanup() {
  t kill-server 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
screen() { t capture-pane -p -t demo; }
fail() {
  echo "FAIL: $*"
  echo "--- pane:"
  screen || true
  exit 1
}
waitFor() {
  local i
  for ((i = 0; i < 200; i++)); do
    if screen | grep -qF -- "$1"; then return 0; fi
    sleep 0.05
  done
  fail "waited for: $1"
}
waitGone() {
  local i
  for ((i = 0; i < 200; i++)); do
    if ! screen | grep -qF -- "$1"; then return 0; fi
    sleep 0.05
  done
  fail "still shown: $1"
}
flag() { t display-message -p -t demo "#{$1}"; }
expectFlag() { [[ $(flag "$1") == "$2" ]] || fail "$1 is $(flag "$1"), want $2 ($3)"; }
# The panel frame reaches the window's last column: the top rule ends in ┐
# and body lines in │ exactly at column $1, and no line is wider.
checkFrame() {
  screen | python3 -c '
import sys
w = int(sys.argv[1])
lines = sys.stdin.read().split("\n")
top = [l for l in lines if l.startswith("┌")]
assert top, "no panel top"
assert all(len(l) <= w for l in lines), "a line is wider than %d" % w
assert top[0].rstrip().endswith("┐") and len(top[0].rstrip()) == w, "top rule ends at %d" % len(top[0].rstrip())
body = [l for l in lines if l.startswith("│")]
assert body and all(len(l.rstrip()) == w and l.rstrip().endswith("│") for l in body), "body border not at %d" % w
' "$1" || fail "frame not at column $1"
}

echo "PS1='$ '" > "$tmp/rc"
t new-session -d -s demo -x 100 -y 30 "bash --noprofile --rcfile $tmp/rc -i"
waitFor '$'
t send-keys -t demo "stty -g > $tmp/before" Enter
t send-keys -t demo "LANG=C.UTF-8 TERM=xterm-256color $demo; echo EXIT=\$?; stty -g > $tmp/after" Enter
waitFor "Topics [120]"
waitFor "Context: demo"
waitFor "? help • / filter • : command • ctrl+c quit"
expectFlag alternate_on 1 "alternate screen"
expectFlag mouse_all_flag 1 "all-motion mouse"
checkFrame 100

t resize-window -t demo -x 80 -y 24
sleep 0.3
checkFrame 80
[[ $(screen | wc -l) -eq 24 ]] || fail "screen is not 24 lines"

# Views by number, by arrow and by the palette.
t send-keys -t demo 2; waitFor "Groups [18]"
t send-keys -t demo S-Right; waitFor "Records [40]"
checkFrame 80
t send-keys -t demo :; waitFor "view name, or ctx / cluster / tenant / theme / quit"
t send-keys -t demo t o p Enter; waitFor "Topics [120]"

# The filter narrows at each key and stays in the title after enter.
t send-keys -t demo /; t send-keys -t demo -l "topic-01"
waitFor "Topics [10] <topic-01>"
t send-keys -t demo Enter
waitFor "topic-019"
t send-keys -t demo / Escape; waitFor "Topics [120]"

# Help, then back.
t send-keys -t demo ?; waitFor "? or esc to close"
t send-keys -t demo Escape; waitGone "? or esc to close"

# The wheel moves the selection three rows; pinning shows the row selected.
t send-keys -t demo -H 1b 5b 3c 36 35 3b 31 30 3b 31 30 4d # ESC [ < 65 ; 10 ; 10 M: wheel down
sleep 0.2
t send-keys -t demo p; waitFor "Focus: topic topic-003"

# A row action opens its dialog; esc leaves it.
t send-keys -t demo D; waitFor "Delete topic topic-003"
waitFor "Type DELETE to confirm"
t send-keys -t demo Escape; waitGone "Type DELETE to confirm"

# The view that is not ready yet shows its tab mark, then its body.
waitFor "Overview  5 Slow"
t send-keys -t demo 5; waitFor "Ready"

t send-keys -t demo C-c
waitFor "EXIT=0"
screen | grep -q "demo: clean exit" || fail "no clean exit"
sleep 0.2
cmp -s "$tmp/before" "$tmp/after" || fail "terminal modes not restored"
expectFlag alternate_on 0 "after quit"
expectFlag mouse_all_flag 0 "after quit"
expectFlag cursor_flag 1 "after quit"
echo PASS
