#!/usr/bin/env bash
# Runs the demo model in a tmux pane and checks, on a real terminal, keys,
# mouse reports, bracketed paste, resize, stop and continue, and that the
# terminal is put back after a quit and after SIGTERM.
set -euo pipefail
demo=$1
tmp=$(mktemp -d)
sock="tea-demo-$$"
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
flag() { t display-message -p -t demo "#{$1}"; }
expectFlag() { [[ $(flag "$1") == "$2" ]] || fail "$1 is $(flag "$1"), want $2 ($3)"; }

echo "PS1='$ '" > "$tmp/rc"
t new-session -d -s demo -x 80 -y 24 "bash --noprofile --rcfile $tmp/rc -i"
waitFor '$'
t send-keys -t demo "stty -g > $tmp/before" Enter
# Run in the foreground on its own, so that the shell's job control sees it.
t send-keys -t demo "TEA_DEMO_PIDFILE=$tmp/pid $demo" Enter
waitFor "tea demo"
waitFor "size 80x24"
expectFlag alternate_on 1 "alternate screen"
expectFlag mouse_all_flag 1 "all-motion mouse"
expectFlag mouse_sgr_flag 1 "SGR mouse encoding"
expectFlag cursor_flag 0 "hidden cursor"

t send-keys -t demo a; waitFor "key: a (count 1)"
t send-keys -t demo S-Right; waitFor "key: shift+right"
t send-keys -t demo C-d; waitFor "key: ctrl+d"
t send-keys -t demo PageDown; waitFor "key: pgdown"
t send-keys -t demo Escape; waitFor "key: esc"
t send-keys -t demo M-x; waitFor "key: alt+x"
t send-keys -t demo Space; waitFor "key: space"
t send-keys -t demo Enter; waitFor "key: enter"
# Mouse reports in the SGR form tmux forwards: motion, then a wheel press.
t send-keys -t demo -H 1b 5b 3c 33 35 3b 31 30 3b 35 4d # ESC [ < 35 ; 10 ; 5 M
waitFor "mouse: motion at 9,4"
t send-keys -t demo -H 1b 5b 3c 36 34 3b 32 3b 33 4d # ESC [ < 64 ; 2 ; 3 M
waitFor "mouse: wheel up at 1,2"
t set-buffer "hello paste"
t paste-buffer -p -t demo
waitFor "paste: hello paste"
# A line longer than the window is cut, not wrapped onto the next line.
screen | grep -q '^long: =*$' || fail "long line wrapped or missing"
screen | grep -q '^q or ctrl+c quits' || fail "layout broken"

t resize-window -t demo -x 60 -y 20
waitFor "size 60x20"
screen | grep -q '^long: =*$' || fail "long line wrapped after resize"

# Stop and continue: the shell gets its terminal back, then the demo returns.
kill -TSTP "$(cat "$tmp/pid")"
waitFor "Stopped"
expectFlag alternate_on 0 "while stopped"
expectFlag mouse_all_flag 0 "while stopped"
expectFlag cursor_flag 1 "while stopped"
t send-keys -t demo "fg; echo EXIT=\$?; stty -g > $tmp/after" Enter
waitFor "tea demo"
expectFlag alternate_on 1 "after fg"
expectFlag mouse_all_flag 1 "after fg"
t send-keys -t demo b; waitFor "key: b"

t send-keys -t demo q
waitFor "EXIT=0"
screen | grep -q "demo: clean exit" || fail "no clean exit"
sleep 0.2
cmp -s "$tmp/before" "$tmp/after" || fail "terminal modes not restored after quit"
expectFlag alternate_on 0 "after quit"
expectFlag mouse_all_flag 0 "after quit"
expectFlag cursor_flag 1 "after quit"

# SIGTERM: the run ends with an error, and the terminal is restored.
rm -f "$tmp/pid"
t send-keys -t demo "clear; TEA_DEMO_PIDFILE=$tmp/pid $demo; echo EXIT=\$?; stty -g > $tmp/after2" Enter
waitFor "tea demo"
kill -TERM "$(cat "$tmp/pid")"
waitFor "EXIT=1"
screen | grep -q "demo: tea: terminated by SIGTERM" || fail "no termination message"
sleep 0.2
cmp -s "$tmp/before" "$tmp/after2" || fail "terminal modes not restored after SIGTERM"
expectFlag alternate_on 0 "after SIGTERM"
expectFlag mouse_all_flag 0 "after SIGTERM"
expectFlag cursor_flag 1 "after SIGTERM"
echo PASS
