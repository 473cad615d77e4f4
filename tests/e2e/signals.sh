# SIGTERM, SIGHUP and SIGINT from outside end koba in order, with the terminal restored.
source "$(dirname "$0")/lib.sh"
for sig in TERM HUP INT; do
  rm -f "$WORK/exit.code" "$WORK/stty.after"
  tmux -L "$SOCK" kill-server 2>/dev/null
  stop_ptcsim
  start_ptcsim
  start_koba --port "$PTC"
  start_to_standby
  pid=$(koba_pid) || fail "no koba process"
  kill -s "$sig" "$pid"
  expect_exit 0 10
  expect_restored
done
pass
