# A controller still in a link when koba starts (the last run ended with Alt-X Alt-X): its status
# shows the link before any text goes out, so the set-up begins with the hard disconnect and the
# station gets none of its commands.
source "$(dirname "$0")/lib.sh"
start_ptcsim --start-linked G4RTZ
start_koba --port "$PTC"
start_to_standby
[[ "$(sent)" == DDPTTerm\ 3reset* ]] || fail "the set-up did not begin with the hard disconnect: $(sent | head -c 80)"
shows "PACTOR    STB" || fail "not in PACTOR standby"
end_with_alt_x_y
pass
