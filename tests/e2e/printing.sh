# Alt-P prints a file chosen in the picker: to the file given with --printer-device, byte for
# byte and a closing CR LF CR; then, without it, through lp, whose refusal of the job is told
# as a printer error with lp's own reason, and never after a "ready"; and without any lp.
source "$(dirname "$0")/lib.sh"
mkdir "$WORK/docs"
printf 'first line\r\n\tsecond\x0cpage two\r\n' >"$WORK/docs/NOTE.TXT"

# In the picker: "..", then docs; inside docs: "..", then NOTE.TXT. Each key once the pointer
# or the listing shows the one before.
print_note() {
  keys M-p
  wait_for "File Print"
  keys Down
  wait_for "►►docs"
  keys Enter
  wait_for "    NOTE.TXT"
  keys Down
  wait_for "►►NOTE.TXT"
  keys Enter
}

# Waits for the printer error and fails when a "ready" (or any other text named) comes up on
# the way: error_alone MESSAGE [TEXT...].
error_alone() {
  local message=$1 end=$((SECONDS + 15)) never
  shift
  until shows "$message"; do
    for never in "is ready" "$@"; do
      shows "$never" && fail "told before the failure: $never"
    done
    ((SECONDS >= end)) && fail "the screen never showed: $message"
    sleep 0.1
  done
}

start_ptcsim
start_koba --port "$PTC" --printer-device "$WORK/out.prn"
start_to_standby
print_note
wait_for "Printing of file: $WORK/docs/NOTE.TXT is ready !"
wait_for "F1=Help"
{ cat "$WORK/docs/NOTE.TXT"; printf '\r\n\r'; } | cmp -s - "$WORK/out.prn" ||
  fail "the printer got: $(od -c "$WORK/out.prn" | head -5)"
end_with_alt_x_y

# A CUPS client that takes the job and then refuses it (its folder listed after docs).
mkdir "$WORK/zbin"
printf '#!/bin/sh\necho "$@" > "%s/lp.args"\ncat > "%s/lp.job"\necho "lp: No such queue" >&2\nexit 1\n' \
  "$WORK" "$WORK" >"$WORK/zbin/lp"
chmod +x "$WORK/zbin/lp"
rm -f "$WORK/exit.code" "$WORK/stty.after"
tmux -L "$SOCK" kill-server 2>/dev/null
stop_ptcsim
start_ptcsim
PATH="$WORK/zbin:$PATH" start_koba --port "$PTC" --printer office
start_to_standby
print_note
error_alone "Print ERROR ! Test the printer! lp: No such queue"
[ "$(cat "$WORK/lp.args")" = "-s -o raw -d office" ] || fail "lp was run with: $(cat "$WORK/lp.args")"
{ cat "$WORK/docs/NOTE.TXT"; printf '\r\n\r'; } | cmp -s - "$WORK/lp.job" || fail "lp got another job"
wait_for "F1=Help"
end_with_alt_x_y

# No CUPS client at all: known when the job would begin, told alone.
if ! command -v lp >/dev/null; then
  rm -f "$WORK/exit.code" "$WORK/stty.after"
  tmux -L "$SOCK" kill-server 2>/dev/null
  stop_ptcsim
  start_ptcsim
  start_koba --port "$PTC"
  start_to_standby
  print_note
  error_alone "Print ERROR ! Test the printer! lp not found" "Printing file"
  wait_for "F1=Help"
  end_with_alt_x_y
fi
pass
