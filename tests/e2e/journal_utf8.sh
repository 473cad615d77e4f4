# The journal of a connection with umlauts and box drawing typed, read by the tools operators
# use: iconv takes it as UTF-8, grep finds the text as typed.
source "$(dirname "$0")/lib.sh"
start_ptcsim
start_koba --port "$PTC" --journal "$WORK/session.jnl"
start_to_standby

controller_command "C DL1ABC"
wait_for "CONNECTED TO DL1ABC" 60
# The line is typed once koba has the link: its line in the journal would cut one under way.
wait_until 20 grep -q " \* PACTOR connected to DL1ABC$" "$WORK/session.jnl" ||
  fail "the link is not in the journal: $(cat "$WORK/session.jnl")"
type_text "GRÜSSE AUS MÜNCHEN ╔═╗ £5"
keys Enter
wait_until 20 grep -q "> GRÜSSE AUS MÜNCHEN ╔═╗ £5$" "$WORK/session.jnl" ||
  fail "the typed line is not in the journal: $(cat "$WORK/session.jnl")"
controller_command "D"
wait_for "DISCONNECTED FROM DL1ABC" 60
wait_for "STB" 20
end_with_alt_x_y

iconv -f UTF-8 -t UTF-8 "$WORK/session.jnl" >/dev/null ||
  fail "the journal is no UTF-8: $(od -c "$WORK/session.jnl" | head -20)"
grep -q "< .*CONNECTED TO DL1ABC" "$WORK/session.jnl" || fail "no connect line: $(cat "$WORK/session.jnl")"
grep -Eq '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:[0-9]{2} \* PACTOR connected' \
  "$WORK/session.jnl" || fail "no stamped link line: $(cat "$WORK/session.jnl")"
pass
