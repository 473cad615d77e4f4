# koba --keys: what the terminal sends and what koba makes of it, including the second way in
# (Esc then a digit), until q q.
source "$(dirname "$0")/lib.sh"
# An escape window of 5 s: the digit after Esc is typed once the screen shows the Esc, well
# within it however slow the machine.
export KOBA_ESCDELAY=5000
start_koba --keys
wait_for "escape window 5000 ms. Type q twice to end"
keys F1
wait_for "koba makes F1 (character 00h, scan code 3Bh)"
keys M-x
wait_for "koba makes Alt-X (character 00h, scan code 2Dh)"
keys C-End
wait_for "koba makes Ctrl-End"
keys Home
wait_for "koba makes Home"
# Esc alone: the digit goes once koba has read the Esc by itself (a further line of it), since an
# Esc that comes with the next byte is the terminal's Alt.
lone_escapes() { screen | grep -c "^terminal sent Esc (1Bh)$"; }
more_lone_escapes() { test "$(lone_escapes)" -gt "$1"; }
before=$(lone_escapes)
keys Escape
wait_until 10 more_lone_escapes "$before" || fail "koba did not show the Esc"
keys 5
wait_for "koba makes F5 (character 00h, scan code 3Fh)"
shows "koba makes Esc" && fail "the Esc was taken alone"
keys q q
expect_exit 0
expect_restored
pass
