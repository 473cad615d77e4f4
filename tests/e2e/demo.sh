# koba --demo: the built-in controller stand-in behind the COM port, in real time.
source "$(dirname "$0")/lib.sh"
start_koba --demo
start_to_standby
wait_for "Pactor"
keys M-x
wait_for "Please confirm"
keys y
expect_exit 0
expect_restored
pass
