# An operator's round of the function keys: F5 calls a station up to the connect, F2 ends the
# link back in PACTOR standby, F3 goes to AMTOR, F6 listens and ends it, F5 ends listening and is
# cancelled, Alt-F5 calls a station from the call list (a koba.cal with LF-only lines) by its
# SelCall.
source "$(dirname "$0")/lib.sh"
printf 'DL1ABC\nOE3KLM\nGRTZ\n' >"$WORK/koba.cal"
start_ptcsim
start_koba --port "$PTC"
start_to_standby

keys F5
wait_for "Connect to:"
type_text "dl1abc"
keys Enter
wait_for_sent "C DL1ABC"
wait_for "CONNECTED TO DL1ABC" 20
wait_for "CONNECT  DL1ABC"

keys F2
wait_for "DISCONNECTED FROM DL1ABC" 20
wait_for "PACTOR    STB"

keys F3
wait_for "AMTOR     STB"

keys F6
wait_for_sent "MON"
wait_for "LISTEN" 10
keys F6
wait_for "AMTOR     STB" 10

# F5 while listening ends listen with "dd" first and stays in standby when the prompt is
# cancelled, whatever status reply was on its way then.
dd_count() { sent | grep -o dd | wc -l; }
dd_sent_since() { test "$(dd_count)" -gt "$1"; }
keys F6
wait_for "LISTEN" 10
dd_before=$(dd_count)
keys F5
wait_for "Connect to:"
wait_until 10 dd_sent_since "$dd_before" || fail "F5 in listen did not send dd"
keys Escape
wait_gone "Connect to:"
wait_for "AMTOR     STB" 10

keys M-F5
wait_for "Number or ESC ?"
shows "3   GRTZ" || fail "the call list does not list its last line"
# In AMTOR standby the list calls a SelCall, as F5 does.
keys 3
wait_for_sent "C GRTZ"
wait_for "CALLING" 10

end_with_alt_x_y
pass
