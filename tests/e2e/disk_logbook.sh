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

# A controller command: Esc, then the command after the escape window, so that its first letter
# is not taken for an Alt key.
command() { keys Escape; sleep 0.5; type_text "$1"; keys Enter; }

connection() {  # connection CALL [REMARK]
  command "C $1"
  wait_for "CONNECTED TO $1" 60
  sleep 2  # the line is begun at the next status poll
  if [ -n "${2:-}" ]; then
    keys M-i
    wait_for "Log info:"
    type_text "$2"; keys Enter
    wait_gone "Log info:"
  fi
  command "D"
  wait_for "DISCONNECTED FROM $1" 60
  wait_for "STB" 20
  sleep 2
}
connection DL1ABC "nice qso"
connection OE3KLM

keys M-l
wait_for "Logbook from disk"
wait_for "End of the file: $WORK/KOBA.LOG"
line() { screen | grep -o "$1    P  [0-9.]*  [0-9:]*\.\.\.[0-9:]*  [A-Z ]*"; }
line DL1ABC | grep -q "  NICE QSO *$" || fail "no line for DL1ABC with its remark"
line OE3KLM | grep -q "\.\.\.[0-9:]*  *$" || fail "no line for OE3KLM without a remark"
sleep 1  # keys typed during the pause after the end message are thrown away
keys M-f
wait_for "Seek for:"
type_text "oe3"; keys Enter
wait_for "Alt-A=All"
screen | grep -q "^.OE3KLM" || fail "the find did not list OE3KLM"
screen | grep -q "^.DL1ABC" && fail "the find listed DL1ABC"
keys Escape
wait_gone "Logbook from disk"
wait_for "STB"

command "C G4RTZ"
wait_for "CONNECTED TO G4RTZ" 60
sleep 2
kill -TERM "$(koba_pid)"
expect_exit 0
expect_restored
[ "$(grep -c $'\r$' "$WORK/KOBA.LOG")" = 3 ] && tail -1 "$WORK/KOBA.LOG" | grep -q $'^G4RTZ  .*\.\.\.[0-9:]*  \r$' ||
  fail "KOBA.LOG: $(cat -A "$WORK/KOBA.LOG")"
pass
