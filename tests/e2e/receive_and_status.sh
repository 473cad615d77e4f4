# A station calls: its connect line and its text show in the receive window, and the status line
# changes from standby to connected.
source "$(dirname "$0")/lib.sh"
# The first call comes 10 to 30 s after koba's first status request after the set-up, however
# long the start took.
start_ptcsim --incoming --incoming-mean 20 --incoming-after-setup
start_koba --port "$PTC"
start_to_standby
wait_for "CONNECTED TO" 40
wait_for "CONNECT " 10
wait_gone "STB" 10
end_with_alt_x_y
pass
