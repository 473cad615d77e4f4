# The rig's frequency from a real rigctld (hamlib's dummy rig on a loopback port): tuned through
# rigctld, it is shown in the top edge, written in the journal at the link's changes and in
# KOBA.ADI with the link's record. A rigctld killed during the run is a notice on the screen,
# and koba goes on working and ends as always.
source "$(dirname "$0")/lib.sh"
command -v rigctld >/dev/null && command -v rigctl >/dev/null || {
  echo "SKIP ($E2E_NAME): rigctld and rigctl (libhamlib-utils) are not installed"
  exit 0
}

RIGCTLD_PID=""
trap '[ -n "$RIGCTLD_PID" ] && kill "$RIGCTLD_PID" 2>/dev/null; e2e_cleanup' EXIT
port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
RIG_PORT=$((20000 + $$ % 20000))
until port_free "$RIG_PORT"; do RIG_PORT=$((RIG_PORT + 1)); done
rigctld -m 1 -T 127.0.0.1 -t "$RIG_PORT" >"$WORK/rigctld.log" 2>&1 &
RIGCTLD_PID=$!
wait_until 10 rigctl -m 2 -r "127.0.0.1:$RIG_PORT" f >/dev/null 2>&1 || fail "rigctld did not answer"
tune() { rigctl -m 2 -r "127.0.0.1:$RIG_PORT" F "$1" || fail "rigctl could not tune to $1"; }

start_ptcsim
# The built-in settings with DiskLog ON (line 37).
printf '%s\r\n' 1 9600 8 n 1 '$3F8' 4 '$2F8' 3 '$3E8' 4 '$2E8' 3 R n 67 5 n 2000 10 25 10 \
  ' 3.2768000000E+04' m 500 112 31 32 79 112 79 30 116 244 NONE OFF ON Hello User >"$WORK/KOBA.INI"
start_koba --port "$PTC" --rig "rigctld:127.0.0.1:$RIG_PORT" --journal "$WORK/session.jnl"
start_to_standby
wait_for " 145.000.000 "  # the dummy rig's own frequency
tune 14070000
wait_for " 14.070.000 " 5
screen | head -1 | grep -q "Receive ═══ 14.070.000 ═  Hello" ||
  fail "the frequency is not between \" Receive \" and the own call"

controller_command "C DL1ABC"
wait_for "CONNECTED TO DL1ABC" 60
# The logbook line is begun at the next status poll.
wait_until 10 grep -qs "^DL1ABC " "$WORK/KOBA.LOG" || fail "no logbook line begun for DL1ABC"
controller_command "D"
wait_for "DISCONNECTED FROM DL1ABC" 60
wait_for "STB" 20
wait_until 10 test -s "$WORK/KOBA.ADI" || fail "no KOBA.ADI after the link"
grep -q "connected to DL1ABC, 14.070000 MHz$" "$WORK/session.jnl" ||
  fail "the journal has no frequency at the link: $(cat "$WORK/session.jnl")"
grep -q "standby, 14.070000 MHz$" "$WORK/session.jnl" ||
  fail "the journal has no frequency at the return to standby: $(cat "$WORK/session.jnl")"
grep -q "^<CALL:6>DL1ABC <QSO_DATE:8>[0-9]* <TIME_ON:4>[0-9]* <QSO_DATE_OFF:8>[0-9]* <TIME_OFF:4>[0-9]* <BAND:3>20m <FREQ:5>14.07 <MODE:3>PAC <EOR>"$'\r$' \
  "$WORK/KOBA.ADI" || fail "KOBA.ADI: $(cat -A "$WORK/KOBA.ADI")"
head -1 "$WORK/KOBA.ADI" | grep -q "^koba logbook"$'\r$' || fail "KOBA.ADI has no header"

# rigctld goes away: a notice in the top edge, and koba answers keys as before.
kill -KILL "$RIGCTLD_PID"
wait "$RIGCTLD_PID" 2>/dev/null
RIGCTLD_PID=""
wait_for " Rig silent " 10
keys F1
wait_for "Press any key"
keys Space
wait_gone "Press any key"
controller_command "C OE3KLM"
wait_for "CONNECTED TO OE3KLM" 60
wait_until 5 grep -q "connected to OE3KLM, rig silent (last 14.070000 MHz)$" "$WORK/session.jnl" ||
  fail "the journal does not say the rig is silent: $(cat "$WORK/session.jnl")"
wait_until 10 grep -q "^OE3KLM " "$WORK/KOBA.LOG" || fail "no logbook line begun for OE3KLM"
controller_command "D"
wait_for "DISCONNECTED FROM OE3KLM" 60
wait_for "STB" 20
wait_until 10 grep -q "^<CALL:6>OE3KLM .*<TIME_OFF:4>[0-9]* <MODE:3>PAC <EOR>" "$WORK/KOBA.ADI" ||
  fail "KOBA.ADI without a rig: $(cat -A "$WORK/KOBA.ADI")"
[ "$(grep -c "<EOH>" "$WORK/KOBA.ADI")" = 1 ] || fail "KOBA.ADI has a second header"
end_with_alt_x_y
grep -q "the rig (hamlib model 2 on 127.0.0.1:$RIG_PORT) did not answer" "$WORK/koba.stderr" ||
  fail "no word after the end that the rig did not answer: $(cat "$WORK/koba.stderr")"
pass
