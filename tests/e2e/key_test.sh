# koba --keys: what the terminal sends and what koba makes of it, including the second way in
# (Esc then a digit), until q q.
source "$(dirname "$0")/lib.sh"
start_koba --keys
wait_for "Type q twice to end"
keys F1
wait_for "koba makes F1 (character 00h, scan code 3Bh)"
keys M-x
wait_for "koba makes Alt-X (character 00h, scan code 2Dh)"
keys C-End
wait_for "koba makes Ctrl-End"
keys Home
wait_for "koba makes Home"
keys Escape
sleep 0.1
keys 5
wait_for "koba makes F5 (character 00h, scan code 3Fh)"
keys q q
expect_exit 0
expect_restored
pass
