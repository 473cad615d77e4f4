# Names that are not files: a FIFO and a link to /dev/zero are listed by the picker as <FIFO>
# and <DEV> and refused with what they are, as a FIFO typed at Alt-F is; koba neither hangs on
# the FIFO nor spins on the device, and goes on as before.
source "$(dirname "$0")/lib.sh"
mkdir "$WORK/dev"
mkfifo "$WORK/dev/pipe"
ln -s /dev/zero "$WORK/dev/zero"

start_ptcsim
start_koba --port "$PTC"
start_to_standby
# In the picker: "..", then dev; inside dev: "..", pipe, zero.
keys M-v
wait_for "FileViewer"
keys Down
sleep 0.3
keys Enter
wait_for "zero         <DEV>"
shows "pipe         <FIFO>" || fail "the FIFO is not listed as one"
keys Down
sleep 0.3
keys Enter
wait_for "Error: pipe is a FIFO (named pipe), not a file !!"
keys Down
sleep 0.3
keys Enter
wait_for "Error: zero is a character device, not a file !!"
wait_gone "Error: zero"
keys Escape
wait_gone "FileViewer"
# Neither spinning nor hanging: koba takes next to no processor time after all this.
cpu=$(ps -o time= -p "$(koba_pid)" | tr -d ' :')
[ "$((10#$cpu))" -lt 5 ] || fail "koba used $cpu of processor time"

keys M-f
wait_for "Name of receive file"
type_text "dev/pipe"
keys Enter
wait_for "Error: dev/pipe is a FIFO (named pipe), not a file !!"
wait_for "F1=Help"
shows "Receive file OPEN" && fail "a FIFO was taken as the receive file"
end_with_alt_x_y
pass
