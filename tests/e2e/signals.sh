# SIGTERM, SIGHUP and SIGINT from outside end koba in order, with the terminal restored; a
# program that does not get to its ending within 2 s (still at its title window) is ended by the
# host; a crash still restores the terminal.
source "$(dirname "$0")/lib.sh"
fresh_koba() {
  rm -f "$WORK/exit.code" "$WORK/stty.after"
  tmux -L "$SOCK" kill-server 2>/dev/null
  stop_ptcsim
  start_ptcsim
  start_koba --port "$PTC"
}
for sig in TERM HUP INT; do
  fresh_koba
  start_to_standby
  pid=$(koba_pid) || fail "no koba process"
  kill -s "$sig" "$pid"
  expect_exit 0 10
  expect_restored
done

fresh_koba
wait_for "Any key please"
pid=$(koba_pid) || fail "no koba process"
kill -s TERM "$pid"
expect_exit 143 6
expect_restored
grep -q "ended by signal 15" "$WORK/koba.stderr" || fail "no word of the forced ending"

fresh_koba
start_to_standby
pid=$(koba_pid) || fail "no koba process"
kill -s SEGV "$pid"
expect_exit 139 10
expect_restored
pass
