# Alt-S over a link: the picker opens in koba's directory, the chosen file goes to the
# controller through its flow control (a small transmit buffer stops it again and again), every
# line once and in order with CR line ends, and its echo shows in the receive window.
source "$(dirname "$0")/lib.sh"
start_ptcsim --tx-buffer 64
lines=""
for n in 1 2 3 4 5 6 7 8 9 10 11 12; do
  printf 'LINE %s OF THE FILE FOR THE LINK\r\n' "$n" >>"$WORK/QSO.TXT"
  lines+="LINE $n OF THE FILE FOR THE LINK"
done
start_koba --port "$PTC"
start_to_standby
controller_command "C DL1ABC"
wait_for "CONNECTED TO DL1ABC" 30
wait_for "CONNECT  DL1ABC" 10  # the status line: the link with the partner's call
keys M-s
wait_for " Transmit File "
# Down from ".." to the file, then Enter.
top=$(screen | grep -n '►►\.\.' | cut -d: -f1)
row=$(screen | grep -n ' QSO\.TXT ' | cut -d: -f1)
[ -n "$top" ] && [ -n "$row" ] || fail "the picker does not list .. and QSO.TXT"
for ((i = top; i < row; i++)); do keys Down; done
keys Enter
wait_for "Reading the file: $WORK/QSO.TXT" 10
wait_for "End of reading file: $WORK/QSO.TXT !" 90
wait_for "LINE 12 OF THE FILE FOR THE LINK" 30
has_sent "$lines" || fail "the file did not go out once and in order: $(sent | tail -c 300)"
grep -q '^> 13' "$TRACE" || fail "the controller never stopped the flow with XOFF"
grep -q '^< 0A' "$TRACE" && fail "an LF went to the controller"
end_with_alt_x_y
pass
