# A terminal smaller than 80 x 25 shows a notice, broken between words; made large enough again, the screen comes back.
# A larger one shows the screen at its top-left.
source "$(dirname "$0")/lib.sh"
start_ptcsim
start_koba --port "$PTC"
start_to_standby
resize 70 20
wait_for "koba needs a terminal of at least 80 x 25"
hides "F1=Help" || fail "the screen was drawn into a terminal too small for it"
# At 40 columns the notice breaks between words, never inside its numbers.
resize 40 10
wait_for "25 characters; this one has 40 x 10."
resize 80 25
wait_for "F1=Help"
resize 100 30
wait_for "F1=Help"
rows=$(screen)
[[ "$(sed -n 1p <<<"$rows")" == ╔* ]] || fail "the frame is not at the top-left"
[[ "$(sed -n 25p <<<"$rows")" == " F1=Help"* ]] || fail "the status line is not on row 25"
[ -z "$(sed -n '26,30p' <<<"$rows" | tr -d ' ')" ] || fail "rows below the screen are not blank"
end_with_alt_x_y
pass
