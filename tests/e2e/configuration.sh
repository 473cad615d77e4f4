# Alt-C: the own call changed on the installation screen and saved in KOBA.INI; the set-up
# after it sends the new call, and so does the next start of koba, which reads it from the file.
source "$(dirname "$0")/lib.sh"
start_ptcsim
start_koba --port "$PTC"
start_to_standby
keys M-c
wait_for "Installation of new parameters"
keys c
wait_for "Your Call  <Hello>?"
type_text "dl7new"
keys Enter
wait_for ":DL7NEW"
keys s
wait_for "The configuration of the programm is saved in koba.ini!"
keys Escape
wait_for_sent "Myc DL7NEW"
end_with_alt_x_y
[ "$(sed -n 38p "$WORK/KOBA.INI")" = $'DL7NEW\r' ] || fail "line 38 of KOBA.INI: $(sed -n 38p "$WORK/KOBA.INI" | od -c)"

# The next start: a fresh controller and terminal, the same directory.
stop_ptcsim
tmux -L "$SOCK" kill-server 2>/dev/null
rm -f "$WORK/exit.code" "$WORK/stty.before" "$WORK/stty.after"
start_ptcsim
start_koba --port "$PTC"
start_to_standby
wait_for_sent "Myc DL7NEW"
has_sent "Myc Hello" && fail "the built-in call went out after the restart"
screen | head -1 | grep -qF "DL7NEW" || fail "the own call is not on the title row"
end_with_alt_x_y
pass
