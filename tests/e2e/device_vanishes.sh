# The controller's device goes away in standby (as a USB adapter unplugged) and comes back at the
# same path: koba does not hang, says on the message line what happened and claims no state while
# it is gone, still answers its keys, sets up the controller on the new device without a restart,
# ends with Alt-X Y, and says afterwards what happened.
source "$(dirname "$0")/lib.sh"
start_ptcsim
start_koba --port "$PTC"
start_to_standby
stop_ptcsim
wait_for "COM1 lost: " 5
shows "went away (hung up)" || fail "no reason on the message line"
hides "STB" || fail "the status line still claims standby"
type_text "still here"
wait_for "still here"

start_ptcsim
wait_for_sent "Term 3" 4
wait_for "STB" 10
type_text "back"
wait_for_sent "back"
end_with_alt_x_y
grep -q "went away" "$WORK/koba.stderr" || fail "no word about the vanished device: $(cat "$WORK/koba.stderr")"
pass
