# Alt-O hands the terminal to a shell: a command typed there runs in the terminal's foreground,
# and after `exit` koba's screen is back as it was, with what the controller sent meanwhile.
# SIGTERM while the shell runs ends the shell, its job and koba, with the terminal restored.
source "$(dirname "$0")/lib.sh"
start_ptcsim
start_koba --port "$PTC"
start_to_standby
# A call whose connect arrives while the shell runs.
controller_command "c DL1ABC"
wait_for "c DL1ABC"
keys M-o
wait_for "DOS shell Back to the program with EXIT"
# The shell has the terminal's foreground (its own process group), so its jobs can read keys.
type_text 'echo "shell=$((6*7)) fg=$(ps -o tpgid= -p $$ | tr -d " ") own=$(ps -o pgid= -p $$ | tr -d " ")"'
keys Enter
wait_for "shell=42"
line=$(screen | grep -o 'shell=42 fg=[0-9]* own=[0-9]*' | tail -1)
fg=${line#*fg=}; fg=${fg%% *}; own=${line##*own=}
[ -n "$fg" ] && [ "$fg" = "$own" ] || fail "the shell is not in the terminal's foreground: $line"
# ptcsim's own output in the trace: the connect line went out while the shell ran.
connected() { sed -n "s/^> [0-9A-F][0-9A-F] '\(.\)'$/\1/p" "$TRACE" | tr -d '\n' | grep -qF "CONNECTED TO"; }
wait_until 40 connected || fail "ptcsim never connected"
shows "CONNECTED TO" && fail "the controller's text reached the shell's screen"
# While the controller's text keeps arriving, every key still goes to the shell.
type_text 'echo "typed=$((40+2))"'
keys Enter
wait_for "typed=42"
type_text "exit"
keys Enter
wait_for "Commands & Transmit"
wait_for "CONNECTED TO DL1ABC"
shows "c DL1ABC" || fail "the transmit window lost its text"
shows "shell=42" && fail "the shell's output stayed on koba's screen"
# SIGTERM while a shell runs a job: the shell and its job end, then koba in order.
keys M-o
wait_for "DOS shell Back to the program with EXIT"
type_text "sleep 4242"
keys Enter
wait_until 10 own_processes "sleep 4242" >/dev/null || fail "the shell's job did not start"
pid=$(koba_pid) || fail "no koba process"
kill -s TERM "$pid"
expect_exit 0 15
expect_restored
own_processes "sleep 4242" >/dev/null && fail "the shell's job outlived koba"
pass
