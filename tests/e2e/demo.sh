# koba --demo: the built-in controller stand-in behind the COM port, in real time.
source "$(dirname "$0")/lib.sh"
start_koba --demo
start_to_standby
wait_for "Pactor"
end_with_alt_x_y
pass
