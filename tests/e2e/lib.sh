# Shared by the end-to-end tests: the real koba in tmux (a private server, an 80 x 25 window)
# against ptcsim on a pseudo-terminal. A test sources this file and is run as
#   bash tests/e2e/NAME.sh KOBA_BINARY PTCSIM_BINARY
# Everything it starts is ended, and its directory removed, when it exits (E2E_KEEP=DIR keeps
# a copy of the directory: the runner, koba's messages, the trace of the wire).
#
#   source "$(dirname "$0")/lib.sh"
#   start_ptcsim --incoming-mean 5 --incoming   # ptcsim --link $PTC, with --trace into $TRACE
#   start_koba --port "$PTC"                     # koba in tmux, in $WORK
#   wait_for "Any key please"; keys x            # tmux key names: F1 M-x C-End Escape Enter
#   type_text "hello"; wait_for_sent "hello"     # bytes koba sent, as ptcsim's trace shows them
#   end_with_alt_x_y                             # Alt-X, Y, exit 0, terminal restored
#   pass
set -u

KOBA=$(realpath "$1")
PTCSIM=$(realpath "$2")
E2E_NAME=$(basename "$0" .sh)
WORK=$(mktemp -d "/tmp/koba-e2e-$E2E_NAME-XXXXXX")
SOCK="koba-e2e-$E2E_NAME-$$"
PTC="$WORK/ptc"
TRACE="$WORK/ptcsim.trace"
PTCSIM_PID=""
COLS=80
ROWS=25

e2e_cleanup() {
  [ -n "${E2E_KEEP:-}" ] && cp -r "$WORK" "$E2E_KEEP"
  tmux -L "$SOCK" kill-server 2>/dev/null
  if [ -n "$PTCSIM_PID" ]; then
    kill "$PTCSIM_PID" 2>/dev/null
    wait "$PTCSIM_PID" 2>/dev/null
  fi
  rm -rf "$WORK"
}
trap e2e_cleanup EXIT

# The pane as text.
screen() { tmux -L "$SOCK" capture-pane -p -t koba 2>/dev/null; }

fail() {
  echo "FAIL ($E2E_NAME): $*"
  echo "--- screen:"
  screen
  if [ -s "$WORK/koba.stderr" ]; then echo "--- koba's messages:"; cat "$WORK/koba.stderr"; fi
  exit 1
}

pass() { echo "PASS ($E2E_NAME)"; exit 0; }

# Waits until a condition holds: wait_until SECONDS COMMAND...
wait_until() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  until "$@"; do
    ((SECONDS >= end)) && return 1
    sleep 0.1
  done
}

start_ptcsim() {
  "$PTCSIM" --link "$PTC" --trace "$@" >/dev/null 2>"$TRACE" &
  PTCSIM_PID=$!
  wait_until 10 test -e "$PTC" || fail "ptcsim did not make $PTC"
}

stop_ptcsim() {
  [ -n "$PTCSIM_PID" ] || return 0
  kill "$PTCSIM_PID" 2>/dev/null
  wait "$PTCSIM_PID" 2>/dev/null
  PTCSIM_PID=""
}

# Starts koba with the given arguments in tmux. The runner notes the terminal's modes before and
# after, and koba's exit code, then waits so that the pane can still be looked at.
start_koba() {
  {
    echo "cd '$WORK'"
    echo "stty -g > stty.before"
    printf '%q ' "$KOBA" "$@"
    echo "2> koba.stderr"
    echo 'echo $? > exit.code'
    echo "stty -g > stty.after"
    echo "exec sleep 3600"
  } >"$WORK/run.sh"
  tmux -L "$SOCK" -f /dev/null new-session -d -x "$COLS" -y "$ROWS" -s koba \
    -e KOBA_SOUND=off -e LANG=C.UTF-8 "bash '$WORK/run.sh'" || fail "tmux did not start"
  tmux -L "$SOCK" set-option -s escape-time 10 >/dev/null
}

koba_pid() {
  local pane
  pane=$(tmux -L "$SOCK" display -p -t koba '#{pane_pid}') || return 1
  pgrep -P "$pane" -x koba | head -1
}

keys() { tmux -L "$SOCK" send-keys -t koba "$@"; }
type_text() { tmux -L "$SOCK" send-keys -t koba -l "$1"; }
resize() { tmux -L "$SOCK" resize-window -t koba -x "$1" -y "$2"; }

shows() { screen | grep -qF -- "$1"; }
hides() { ! shows "$1"; }
wait_for() { wait_until "${2:-15}" shows "$1" || fail "the screen never showed: $1"; }
wait_gone() { wait_until "${2:-15}" hides "$1" || fail "the screen kept showing: $1"; }

# What koba has sent to the controller, as the printable characters of ptcsim's trace.
sent() { sed -n "s/^< [0-9A-F][0-9A-F] '\(.\)'$/\1/p" "$TRACE" | tr -d '\n'; }
has_sent() { sent | grep -qF -- "$1"; }
wait_for_sent() {
  wait_until "${2:-10}" has_sent "$1" || fail "koba never sent: $1 (sent: $(sent | tail -c 200))"
}

# How many times koba has sent a byte (two upper-case hex digits) to the controller.
sent_count() { grep -c "^< $1\$" "$TRACE"; }
sent_more_than() { test "$(sent_count "$1")" -gt "$2"; }  # sent_more_than BYTE COUNT
received_count() { grep -c '^> ' "$TRACE"; }  # bytes the controller sent
received_more_than() { test "$(received_count)" -gt "$1"; }
# The screen the same in two looks a poll of wait_until apart.
screen_settled() {
  local now
  now=$(screen)
  [ "$now" = "${SETTLED_LAST:-}" ] && return 0
  SETTLED_LAST=$now
  return 1
}

# A controller command as the operator types it: Esc, and once the escape window has passed (koba
# has sent the ESC to the controller) the command and Enter, so that its first letter is not
# taken for an Alt key.
controller_command() {
  local before answered
  before=$(sent_count 1B)
  answered=$(received_count)
  keys Escape
  wait_until 10 sent_more_than 1B "$before" || fail "koba never sent the Esc before: $1"
  # The controller answers the Esc with its prompt, which koba writes in the transmit window:
  # typed before it is shown, the command would be split around it.
  wait_until 10 received_more_than "$answered" || fail "the controller never answered the Esc"
  SETTLED_LAST=
  wait_until 5 screen_settled || fail "the screen never settled after the Esc"
  type_text "$1"
  keys Enter
}

# Presses a key until the screen shows (or no longer shows) a text, for a key that koba may
# throw away: those typed during the pause after the viewer's end message. The key must do no
# harm pressed once more.
press_until() {  # press_until KEY shows|hides TEXT
  local try
  for try in 1 2 3 4 5; do
    keys "$1"
    wait_until 2 "$2" "$3" && return 0
  done
  fail "$1 never brought the screen to $2: $3"
}

# The processes of this run's terminal whose command line is exactly the one given: those of
# the session tmux made for koba's pane, found even after koba ended and they were left to
# init, never another program's on this machine.
own_processes() {
  local session
  session=$(tmux -L "$SOCK" display -p -t koba '#{pane_pid}' 2>/dev/null) || return 1
  pgrep -s "$session" -x -f "$1"
}

exited() { test -s "$WORK/exit.code"; }
expect_exit() {
  wait_until "${2:-10}" exited || fail "koba did not end"
  local code
  code=$(cat "$WORK/exit.code")
  [ "$code" = "$1" ] || fail "koba ended with $code, not $1"
}

# The terminal is as koba found it: the same modes, the main screen, the cursor shown, the
# keypad in normal mode.
expect_restored() {
  wait_until 5 test -s "$WORK/stty.after" || fail "the runner did not note the modes after koba"
  cmp -s "$WORK/stty.before" "$WORK/stty.after" ||
    fail "terminal modes changed: $(cat "$WORK/stty.before") -> $(cat "$WORK/stty.after")"
  local flags
  flags=$(tmux -L "$SOCK" display -p -t koba '#{alternate_on} #{cursor_flag} #{keypad_flag} #{keypad_cursor_flag}')
  [ "$flags" = "0 1 0 0" ] || fail "terminal not restored (alternate, cursor, keypad, cursor keys: $flags)"
}

# Alt-X answered with Y: koba ends with exit code 0 and leaves the terminal as it found it.
end_with_alt_x_y() {
  keys M-x
  wait_for "Please confirm"
  keys y
  expect_exit 0
  expect_restored
}

# From the title window to PACTOR standby.
start_to_standby() {
  wait_for "Any key please"
  keys Space
  wait_for "STB" 20
}

# Run on its own (CTest runs every *.sh here), this file checks the harness itself: a program
# that leaves the terminal in its alternate screen or with changed modes must be caught, and one
# that leaves it as it was must pass.
if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
  fake="$WORK/fake-koba"
  REAL_KOBA=$KOBA
  run_fake() {  # run_fake SHELL-CODE-RUN-AFTER-A-KEY
    rm -f "$WORK/exit.code" "$WORK/stty.after"
    tmux -L "$SOCK" kill-server 2>/dev/null
    printf '#!/bin/bash\necho harness ready\nread -rsn1\n%s\nexit 3\n' "$1" >"$fake"
    chmod +x "$fake"
    KOBA=$fake
    start_koba
    wait_for "harness ready" 10
    keys x
    expect_exit 3
  }
  run_fake 'printf "\e[?1049h\e[?25l"; sleep 0.2'
  (expect_restored) >/dev/null && fail "a terminal left in the alternate screen went unnoticed"
  run_fake 'stty -echo'
  (expect_restored) >/dev/null && fail "changed terminal modes went unnoticed"
  run_fake 'printf "\e[?1049h\e[?1049l"'
  expect_restored
  [ -x "$REAL_KOBA" ] || fail "no koba binary at $REAL_KOBA"
  pass
fi
