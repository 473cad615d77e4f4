# The logbook and the viewer as an operator uses them: a connection, the controller's own
# logbook with Alt-L (DiskLog "OFF", the built-in value), and a file viewed with Alt-V.
source "$(dirname "$0")/lib.sh"
start_ptcsim
printf 'first line\r\nsecond line\r\n' >"$WORK/NOTES.TXT"
start_koba --port "$PTC"
start_to_standby

# A connection, typed as controller commands.
controller_command "C DL1ABC"
wait_for "CONNECTED TO DL1ABC" 60
controller_command "D"
wait_for "DISCONNECTED FROM DL1ABC" 60
wait_for "STB" 20

keys M-l
wait_for "Any key please" 60
shows "connections logged" || fail "no controller logbook on the page"
shows "DL1ABC" || fail "the connection is not in the controller's logbook"
keys Space
wait_gone "connections logged"

keys M-v
wait_for "FileViewer"
keys Down Enter
wait_for "End of the file: $WORK/NOTES.TXT"
shows "second line" || fail "the file is not shown"
# Keys typed during the pause after the end message are thrown away.
press_until Escape hides "End of the file"
wait_for "STB"

end_with_alt_x_y
pass
