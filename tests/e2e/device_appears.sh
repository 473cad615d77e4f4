# The controller's device is not there at start (an adapter not plugged in yet): koba shows the
# designed message with the device and the reason, and when the device comes while the prompt
# waits, it sets the controller up without a key. A run that is ended with Q at that prompt, or
# at "NO RESPONSE from PTC", says the same on standard error and ends with exit status 3.
source "$(dirname "$0")/lib.sh"
start_koba --port "$PTC"
wait_for "Error: COM1 NOT installed !" 20
wait_for "COM1 is $PTC: No such file or directory"
wait_for "Q  to stop"
start_ptcsim
wait_for_sent "Term 3" 10
wait_for "STB" 20
end_with_alt_x_y

stop_ptcsim
tmux -L "$SOCK" kill-server
SOCK="$SOCK+"  # a server of its own: the old one may still be on its way out
rm -f "$WORK/exit.code" "$WORK/stty.after"
start_koba --port "$WORK/nothing-here"
wait_for "Q  to stop" 20
keys q
expect_exit 3
expect_restored
grep -qxF "koba: Error: COM1 NOT installed !" "$WORK/koba.stderr" &&
  grep -qxF "koba: COM1 is $WORK/nothing-here: No such file or directory" "$WORK/koba.stderr" &&
  grep -qF "koba --demo" "$WORK/koba.stderr" ||
  fail "standard error: $(cat "$WORK/koba.stderr")"

# A controller that never answers: Q at "NO RESPONSE from PTC" ends with 3 as well.
tmux -L "$SOCK" kill-server
SOCK="$SOCK+"
rm -f "$WORK/exit.code" "$WORK/stty.after"
start_ptcsim --silent
start_koba --port "$PTC"
wait_for "Any key please" 20
keys Space
wait_for "Q  to stop!" 20
keys q
expect_exit 3
grep -qxF "koba: NO RESPONSE from PTC" "$WORK/koba.stderr" ||
  fail "standard error: $(cat "$WORK/koba.stderr")"
pass
