# The command line: --version, --help with the second way in for the keys, and a usage message
# with exit code 2 for an unknown option; a journal that cannot be kept, or a rig that is no
# rig, refused.
source "$(dirname "$0")/lib.sh"
out=$("$KOBA" --version) || fail "--version failed"
[[ "$out" == "koba 2.6"* ]] || fail "--version said: $out"
help=$("$KOBA" --help) || fail "--help failed"
for text in "--port PATH" "--demo" "--printer NAME" "--printer-device PATH" "--keys" \
  "--rig MODEL[:DEVICE]" "--rig rigctld[:HOST[:PORT]]" \
  "Esc 1 .. Esc 9, Esc 0   F1 .. F10" "Esc Esc 1 .. Esc Esc 7  Alt-F1 .. Alt-F7" \
  "Esc - 2, Esc - 3        Ctrl-F2, Ctrl-F3" "Esc Tab                 Shift-Tab"; do
  grep -qF -- "$text" <<<"$help" || fail "--help lacks: $text"
done
"$KOBA" --frobnicate >"$WORK/out" 2>"$WORK/err"
code=$?
[ "$code" = 2 ] || fail "an unknown option gave exit code $code"
grep -q "^usage: koba" "$WORK/err" || fail "no usage message on stderr"
[ ! -s "$WORK/out" ] || fail "the usage message went to stdout"
"$KOBA" --port >/dev/null 2>&1
[ $? = 2 ] || fail "--port without a path was taken"
# A journal koba could not keep is refused before the screen is taken, not left empty unsaid.
mkfifo "$WORK/fifo"
for j in "$WORK/fifo" "$WORK" "$WORK/no/such/dir/j"; do
  "$KOBA" --demo --journal "$j" >/dev/null 2>"$WORK/err"
  code=$?
  [ "$code" = 1 ] || fail "--journal $j gave exit code $code"
  grep -q "^koba: cannot write the journal $j: " "$WORK/err" || fail "--journal $j: $(cat "$WORK/err")"
done
# A rig named wrongly is a usage error; a model hamlib does not have is refused before the
# screen is taken.
for r in "" "dummy" "1:" "rigctld:shack:99999"; do
  "$KOBA" --demo --rig "$r" >/dev/null 2>"$WORK/err"
  code=$?
  [ "$code" = 2 ] || fail "--rig '$r' gave exit code $code"
  grep -q "^koba: --rig" "$WORK/err" || fail "--rig '$r': $(cat "$WORK/err")"
done
"$KOBA" --demo --rig 99999 >/dev/null 2>"$WORK/err"
code=$?
[ "$code" = 1 ] || fail "--rig 99999 gave exit code $code"
grep -q "^koba: --rig: hamlib has no rig model 99999" "$WORK/err" || fail "--rig 99999: $(cat "$WORK/err")"
pass
