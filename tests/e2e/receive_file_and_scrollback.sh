# Alt-F writes what a calling station sends to a file named as typed (in a subdirectory), Alt-B
# pages back through the same text, Alt-F in the viewer saves the whole buffer, and SIGTERM with
# a receive file open (appended to) ends in order.
source "$(dirname "$0")/lib.sh"
mkdir "$WORK/logs"
# The first call comes 10 to 30 s after koba's first status request after the set-up, however
# long the start took: after Alt-F, so that the file holds the connect line.
start_ptcsim --incoming --incoming-mean 20 --incoming-after-setup
start_koba --port "$PTC"
start_to_standby

keys M-f
wait_for "Name of receive file (Return = None):"
type_text "logs/Qso.Txt"
keys Enter
wait_for "Receive file OPEN"
wait_for "CONNECTED TO" 40
# The station's first over, on disk line by line as it arrives.
file_lines() { [ "$(tr -cd '\n' <"$WORK/logs/Qso.Txt" | wc -c)" -ge "$1" ]; }
wait_until 60 file_lines 4 || fail "the receive file has fewer than 4 lines: $(cat -A "$WORK/logs/Qso.Txt")"
grep -q "CONNECTED TO" "$WORK/logs/Qso.Txt" || fail "no connect line in the file"

# The viewer: the title, the newest lines, one page up to the top of a short buffer, and back.
keys M-b
wait_for "Scrollback buffer:  ALT-E=END"
shows "CONNECTED TO" || fail "the viewer does not show the connect line"
keys PageUp
wait_for "Top of Scrollback buffer!" 5
wait_gone "Top of Scrollback buffer!" 5
keys Down
wait_for "Bottom of the Scrollback buffer!" 5
wait_gone "Bottom of the Scrollback buffer!" 5
# Alt-F in the viewer with the receive file open only closes it.
keys M-f
wait_for "Receive file is closed!!"
wait_gone "Receive file is closed!!"
# Alt-F again saves the whole buffer.
keys M-f
wait_for "Name of receive file (Return = None):"
type_text "saved.txt"
keys Enter
wait_for "Please wait"
wait_for "Receive file is closed!!"
wait_gone "Receive file is closed!!"
keys Escape
wait_gone "Scrollback buffer:"
grep -q "CONNECTED TO" "$WORK/saved.txt" || fail "the saved buffer lacks the connect line"
tr -d '\r\n -~' <"$WORK/saved.txt" | grep -q . && fail "the saved buffer holds bytes never received"

# The first file again, appended to; then SIGTERM while it is open: an orderly ending with the
# old contents kept and the file closed.
cp "$WORK/logs/Qso.Txt" "$WORK/before.txt"
keys M-f
wait_for "Name of receive file (Return = None):"
type_text "logs/Qso.Txt"
keys Enter
wait_for "File exist already. Append to file ? (y/n)"
keys y
wait_for "Receive file OPEN"
pid=$(koba_pid) || fail "no koba process"
resets_before=$(sent | grep -o reset | wc -l)
kill -s TERM "$pid"
# In order, within the grace (a fallback would end with 143), the controller reset included,
# whatever the station still sends.
expect_exit 0 10
expect_restored
[ "$(sent | grep -o reset | wc -l)" -gt "$resets_before" ] || fail "the ending sent no controller reset"
cmp -s -n "$(stat -c %s "$WORK/before.txt")" "$WORK/before.txt" "$WORK/logs/Qso.Txt" ||
  fail "appending changed the old contents"
pass
