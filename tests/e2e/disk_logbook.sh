# The disk logbook as an operator keeps it: DiskLog ON in KOBA.INI, two connections, one with a
# remark (Alt-I); Alt-L shows both lines of KOBA.LOG, Alt-F finds one of them, Esc goes back.
# A third link is still up when SIGTERM ends koba: its line is completed all the same.
source "$(dirname "$0")/lib.sh"
start_ptcsim
# The built-in settings with DiskLog ON (line 37).
printf '%s\r\n' 1 9600 8 n 1 '$3F8' 4 '$2F8' 3 '$3E8' 4 '$2E8' 3 R n 67 5 n 2000 10 25 10 \
  ' 3.2768000000E+04' m 500 112 31 32 79 112 79 30 116 244 NONE OFF ON Hello User >"$WORK/KOBA.INI"
start_koba --port "$PTC"
start_to_standby

# KOBA.LOG holds a line that matches.
logged() { grep -q -- "$1" "$WORK/KOBA.LOG" 2>/dev/null; }
# The line of a connection is begun at a status poll of the link: on the disk at once.
wait_begun() { wait_until 20 logged "^$1 " || fail "no line begun for $1: $(cat -A "$WORK/KOBA.LOG")"; }

connection() {  # connection CALL [REMARK]
  controller_command "C $1"
  wait_for "CONNECTED TO $1" 60
  wait_begun "$1"
  if [ -n "${2:-}" ]; then
    keys M-i
    wait_for "Log info:"
    type_text "$2"; keys Enter
    wait_gone "Log info:"
  fi
  controller_command "D"
  wait_for "DISCONNECTED FROM $1" 60
  wait_for "STB" 20
  wait_until 10 logged "^$1 .*\.\.\.[0-9:]*  .*"$'\r$' || fail "the line of $1 was not completed"
}
connection DL1ABC "nice qso"
connection OE3KLM

keys M-l
wait_for "Logbook from disk"
wait_for "End of the file: $WORK/KOBA.LOG"
line() { screen | grep -o "$1    P  [0-9.]*  [0-9:]*\.\.\.[0-9:]*  [A-Z ]*"; }
line DL1ABC | grep -q "  NICE QSO *$" || fail "no line for DL1ABC with its remark"
line OE3KLM | grep -q "\.\.\.[0-9:]*  *$" || fail "no line for OE3KLM without a remark"
# Keys typed during the pause after the end message are thrown away.
press_until M-f shows "Seek for:"
type_text "oe3"; keys Enter
wait_for "Alt-A=All"
screen | grep -q "^.OE3KLM" || fail "the find did not list OE3KLM"
screen | grep -q "^.DL1ABC" && fail "the find listed DL1ABC"
keys Escape
wait_gone "Logbook from disk"
wait_for "STB"

controller_command "C G4RTZ"
wait_for "CONNECTED TO G4RTZ" 60
wait_begun G4RTZ
kill -TERM "$(koba_pid)"
expect_exit 0
expect_restored
[ "$(grep -c $'\r$' "$WORK/KOBA.LOG")" = 3 ] && tail -1 "$WORK/KOBA.LOG" | grep -q $'^G4RTZ  .*\.\.\.[0-9:]*  \r$' ||
  fail "KOBA.LOG: $(cat -A "$WORK/KOBA.LOG")"
pass
