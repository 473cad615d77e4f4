# SIGTERM, SIGHUP and SIGINT from outside end koba in order, with the terminal restored, wherever
# it waits: in standby, at its title window, at the help screen and at a prompt; where the
# controller has been set up, the ending resets it. A crash still restores the terminal.
source "$(dirname "$0")/lib.sh"
fresh_koba() {
  rm -f "$WORK/exit.code" "$WORK/stty.after"
  tmux -L "$SOCK" kill-server 2>/dev/null
  stop_ptcsim
  start_ptcsim
  start_koba --port "$PTC"
}
resets() { sent | grep -o "reset" | wc -l; }
reset_twice() { test "$(resets)" -ge 2; }
# Sends the signal and expects an orderly ending within a second or so, before the host's own
# fallback (2 s) could end it.
end_in_order() {
  local pid
  pid=$(koba_pid) || fail "no koba process"
  kill -s "$1" "$pid"
  expect_exit 0 2
  expect_restored
  ! grep -q "ended by signal" "$WORK/koba.stderr" || fail "ended by the fallback, not in order"
}

for sig in TERM HUP INT; do
  fresh_koba
  start_to_standby
  end_in_order "$sig"
done

fresh_koba
wait_for "Any key please"
end_in_order TERM
[ "$(resets)" = 0 ] || fail "a controller never set up was reset"

fresh_koba
start_to_standby
keys F1
wait_for "Press any key"
end_in_order TERM
wait_until 2 reset_twice || fail "the ending at the help screen did not reset the controller"

fresh_koba
start_to_standby
keys M-x
wait_for "Please confirm"
end_in_order TERM
wait_until 2 reset_twice || fail "the ending at the prompt did not reset the controller"

fresh_koba
start_to_standby
pid=$(koba_pid) || fail "no koba process"
kill -s SEGV "$pid"
expect_exit 139 10
expect_restored
pass
