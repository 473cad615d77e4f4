# The controller's device goes away in standby (as a USB adapter unplugged): koba does not hang,
# still answers its keys, ends with Alt-X Y, and says afterwards what happened.
source "$(dirname "$0")/lib.sh"
start_ptcsim
start_koba --port "$PTC"
start_to_standby
stop_ptcsim
sleep 1
type_text "still here"
wait_for "still here"
end_with_alt_x_y
grep -q "went away" "$WORK/koba.stderr" || fail "no word about the vanished device: $(cat "$WORK/koba.stderr")"
pass
