# Start-up to PACTOR standby, typed text reaches the wire, Alt-X Y ends with the terminal as it
# was.
source "$(dirname "$0")/lib.sh"
start_ptcsim
start_koba --port "$PTC"
start_to_standby
shows "PACTOR" || fail "no PACTOR on the status line"
type_text "hello koba"
wait_for_sent "hello koba"
end_with_alt_x_y
pass
