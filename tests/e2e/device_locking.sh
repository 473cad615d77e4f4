# Two programs on one pseudo-terminal. Held by picocom at the start, the device is told as in use
# by another program, and taken and set up when picocom ends. While koba holds the controller's device, picocom (run as
# the same user, root included) cannot take it, and a second koba says on the screen who holds it
# (the PID from the UUCP lock file) instead of "NO RESPONSE from PTC", and after Q says so on
# standard error with exit status 3. The lock file is there while koba holds the device and gone
# once it has ended (Alt-X Y, SIGTERM, the quick Alt-X Alt-X); one left by a koba killed outright is found stale by the
# next one, which takes the device.
source "$(dirname "$0")/lib.sh"
command -v picocom >/dev/null || fail "picocom is not installed (scripts/deps.sh installs it)"
start_ptcsim

# picocom first: koba says the device is in use, and takes it once picocom has ended.
PICO="$SOCK-picocom"
trap 'tmux -L "$PICO" kill-server 2>/dev/null; e2e_cleanup' EXIT
tmux -L "$PICO" -f /dev/null new-session -d -x 80 -y 25 "picocom -q -b 9600 '$PTC'; exec sleep 3600" ||
  fail "tmux did not start picocom"
wait_until 10 sh -c "! flock -n '$PTC' true" || fail "picocom did not take the device"
start_koba --port "$PTC"
wait_for "COM1 is $PTC: in use by another program" 20
wait_for "Q  to stop"
tmux -L "$PICO" send-keys C-a C-x
wait_for "STB" 20
pid=$(koba_pid) || fail "no koba process"

lock=""
for dir in /var/lock /run/lock; do
  if [ -d "$dir" ] && [ -w "$dir" ]; then lock="$dir/LCK..$(basename "$(readlink -f "$PTC")")"; break; fi
done
if [ -n "$lock" ]; then
  [ "$(cat "$lock")" = "$(printf '%10d' "$pid")" ] ||
    fail "the lock file $lock holds '$(cat "$lock" 2>/dev/null)', not koba's PID $pid"
fi

timeout 5 picocom -q -b 9600 "$PTC" </dev/null >"$WORK/picocom.out" 2>&1
code=$?
[ "$code" -ne 0 ] && [ "$code" -ne 124 ] || fail "picocom took the device (status $code)"
grep -qiE "lock|busy|in use" "$WORK/picocom.out" || fail "picocom said: $(cat "$WORK/picocom.out")"

# A second koba in a window of its own.
tmux -L "$SOCK" new-window -d -t koba -n second \
  "cd '$WORK' && KOBA_SOUND=off '$KOBA' --port '$PTC' 2>second.stderr; echo \$? >second.code; exec sleep 3600"
second() { tmux -L "$SOCK" capture-pane -p -t koba:second; }
second_shows() { second | grep -qF -- "$1"; }
wait_until 20 second_shows "Q  to stop" || fail "the second koba never offered Q: $(second)"
second_shows "COM1 is " && second_shows "/ptc: in use by koba" || fail "the second koba did not say who holds it: $(second)"
[ -z "$lock" ] || second_shows "(PID $pid, lock file $lock)" || fail "no PID on the screen: $(second)"
second_shows "NO RESPONSE" && fail "the second koba blamed the controller"
tmux -L "$SOCK" send-keys -t koba:second q
wait_until 10 test -s "$WORK/second.code" || fail "the second koba did not end"
[ "$(cat "$WORK/second.code")" = 3 ] || fail "the second koba ended with $(cat "$WORK/second.code"), not 3"
grep -qF "koba: Error: COM1 NOT installed !" "$WORK/second.stderr" &&
  grep -qF "koba: COM1 is $PTC: in use by" "$WORK/second.stderr" ||
  fail "standard error of the second koba: $(cat "$WORK/second.stderr")"
[ -z "$lock" ] || [ -e "$lock" ] || fail "the second koba removed the first one's lock file"

# The first koba is untouched and still works the controller.
type_text "still mine"
wait_for_sent "still mine"
end_with_alt_x_y
[ -z "$lock" ] || [ ! -e "$lock" ] || fail "the lock file $lock is left after the ending"
[ -n "$lock" ] || pass

again() {
  rm -f "$WORK/exit.code" "$WORK/stty.after"
  tmux -L "$SOCK" kill-server 2>/dev/null
  SOCK="$SOCK+"  # a server of its own: the old one may still be on its way out
  start_koba --port "$PTC"
  start_to_standby
  pid=$(koba_pid) || fail "no koba process"
}
again
kill -KILL "$pid"
wait_until 5 sh -c "! kill -0 $pid 2>/dev/null" || fail "koba outlived SIGKILL"
[ "$(cat "$lock")" = "$(printf '%10d' "$pid")" ] || fail "no lock file left by the killed koba"
again
[ "$(cat "$lock")" = "$(printf '%10d' "$pid")" ] || fail "the stale lock file was not taken over"
kill -TERM "$pid"
expect_exit 0 3
[ ! -e "$lock" ] || fail "the lock file $lock is left after SIGTERM"
again
keys M-x
wait_for "Please confirm"
keys M-x
expect_exit 0
[ ! -e "$lock" ] || fail "the lock file $lock is left after the quick ending (Alt-X Alt-X)"
pass
