# A station calls: its connect line and its text show in the receive window, and the status line
# changes from standby to connected.
source "$(dirname "$0")/lib.sh"
# The first call comes 10 to 30 s after ptcsim starts, after the set-up (with a mean of 14 s it
# could come while the set-up still waited for the answer to "reset").
start_ptcsim --incoming --incoming-mean 20
start_koba --port "$PTC"
start_to_standby
wait_for "CONNECTED TO" 40
wait_for "CONNECT " 10
wait_gone "STB" 10
end_with_alt_x_y
pass
