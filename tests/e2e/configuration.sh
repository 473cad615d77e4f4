# Alt-C: the own call changed on the installation screen and saved in KOBA.INI; the set-up
# after it sends the new call, and so does the next start of koba, which reads it from the file.
# Under a decimal-comma locale (LC_ALL=de_DE.UTF-8) a save writes the scrollback size with its
# point all the same.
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

# The locale the build compiled for the tests (build/locale), when there is one.
locales="$(dirname "$KOBA")/locale"
if [ -d "$locales/de_DE.UTF-8" ]; then
  stop_ptcsim
  tmux -L "$SOCK" kill-server 2>/dev/null
  rm -f "$WORK/exit.code" "$WORK/stty.before" "$WORK/stty.after"
  start_ptcsim
  koba=$KOBA
  KOBA=env start_koba LOCPATH="$locales" LC_ALL=de_DE.UTF-8 "$koba" --port "$PTC"
  KOBA=$koba
  start_to_standby
  keys M-c
  wait_for "Installation of new parameters"
  keys s
  wait_for "The configuration of the programm is saved in koba.ini!"
  keys Escape
  wait_for "F1=Help"
  end_with_alt_x_y
  [ "$(sed -n 23p "$WORK/KOBA.INI")" = $' 3.2768000000E+04\r' ] ||
    fail "line 23 of KOBA.INI under de_DE.UTF-8: $(sed -n 23p "$WORK/KOBA.INI" | od -c)"
else
  echo "note: no compiled de_DE.UTF-8 under $locales; the locale part is left out"
fi
pass
