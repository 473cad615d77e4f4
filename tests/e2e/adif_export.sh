# koba --adif on a logbook as operators' logbooks are: umlauts in remarks, calls with '/', each
# mode, a contact over New Year and a line begun when the power went. The ADI file must be pure
# ASCII and read whole; with node and the npm package adif-parser-ts (found through NODE_PATH)
# a third-party reader reads it too, otherwise that part is skipped and said so.
source "$(dirname "$0")/lib.sh"
cd "$WORK" || fail "no work directory"
printf '%s\r\n' \
  'DK5XY     P  03.02.2026  09:05...09:41  NICE QSO' \
  $'OE3KLM/P  A  02.03.2026  08:00...08:10  GR\x9a\xe1E AUS M\x81NCHEN' \
  $'W1AW      B  31.12.2026  23:50...00:20  HAPPY NEW YEAR \x8e\x99\x9a' \
  'DL1ABC/MM  P  01.01.2027  10:00' >koba.log
# KOBA.INI as the installation screen saves it, MyCall in its 38th line.
printf '%s\r\n' 1 9600 8 n 1 '$3F8' 4 '$2F8' 3 '$3E8' 4 '$2E8' 3 c n 67 5 n 2000 10 25 10 \
  ' 3.2768000000E+04' m 500 7 14 7 79 112 48 31 13 143 NONE OFF ON dk5xy User >KOBA.INI

TZ=UTC "$KOBA" --adif --freq 3.5830 >out.adi 2>err.txt
code=$?
[ "$code" = 0 ] || fail "the export gave exit code $code: $(cat err.txt)"
LC_ALL=C grep -q $'[^\x20-\x7e\r]' out.adi && fail "the ADI file is not pure ASCII: $(cat -A out.adi)"
grep -q "line 4 of the logbook (DL1ABC/MM, 20270101 1000 UTC) was begun and never completed" \
  err.txt || fail "the begun line is not named: $(cat err.txt)"
[ "$(grep -c '<EOR>' out.adi)" = 4 ] || fail "not four records: $(cat out.adi)"
for field in '<STATION_CALLSIGN:5>DK5XY' '<OPERATOR:5>DK5XY' '<BAND:3>80m' '<FREQ:5>3.583' \
  '<COMMENT:20>GRUessE AUS MueNCHEN' '<COMMENT:21>HAPPY NEW YEAR AeOeUe' '<CALL:9>DL1ABC/MM' \
  '<QSO_DATE_OFF:8>20270101 <TIME_OFF:4>0020'; do
  [ "$(grep -cF -- "$field" out.adi)" -ge 1 ] || fail "no $field in: $(cat out.adi)"
done
[ "$(grep -cF '<BAND:3>80m' out.adi)" = 4 ] || fail "not every record has its band"

# --call wins over KOBA.INI; --band alone gives BAND and no FREQ.
TZ=UTC "$KOBA" --adif koba.log --band 40M --call oe3klm/p >out2.adi 2>/dev/null
[ "$(grep -cF '<STATION_CALLSIGN:8>OE3KLM/P' out2.adi)" = 4 ] || fail "--call: $(cat out2.adi)"
[ "$(grep -cF '<BAND:3>40m' out2.adi)" = 4 ] || fail "--band: $(cat out2.adi)"
grep -q '<FREQ:' out2.adi && fail "--band alone gave a frequency"

# Wrong values: a message naming the value, exit code 2, no output.
for bad in "--band 11m" "--freq 15.5" "--freq 14,07" "--band 40m --freq 14.07" "--call DL1_ABC"; do
  # shellcheck disable=SC2086
  "$KOBA" --adif $bad >out3.adi 2>err3.txt
  code=$?
  [ "$code" = 2 ] || fail "$bad gave exit code $code"
  grep -q "^koba: --" err3.txt || fail "$bad: $(cat err3.txt)"
  [ ! -s out3.adi ] || fail "$bad still wrote records"
done

if command -v node >/dev/null && node -e "require('adif-parser-ts')" 2>/dev/null; then
  node -e '
    const {AdifParser} = require("adif-parser-ts");
    const adi = require("fs").readFileSync("out.adi", "latin1");
    const r = AdifParser.parseAdi(adi).records;
    const want = [
      ["DK5XY", "20260203", "0905", "20260203", "0941", "PAC", "NICE QSO"],
      ["OE3KLM/P", "20260302", "0800", "20260302", "0810", "TOR", "GRUessE AUS MueNCHEN"],
      ["W1AW", "20261231", "2350", "20270101", "0020", "RTTY", "HAPPY NEW YEAR AeOeUe"],
      ["DL1ABC/MM", "20270101", "1000", undefined, undefined, "PAC", undefined]];
    if (r.length !== want.length) { console.log("records: " + r.length); process.exit(1); }
    want.forEach((w, i) => {
      const got = [r[i].call, r[i].qso_date, r[i].time_on, r[i].qso_date_off, r[i].time_off,
                   r[i].mode, r[i].comment];
      if (JSON.stringify(got) !== JSON.stringify(w) || r[i].band !== "80m" ||
          r[i].freq !== "3.583" || r[i].station_callsign !== "DK5XY") {
        console.log("record " + i + ": " + JSON.stringify(r[i])); process.exit(1);
      }
    });' || fail "adif-parser-ts does not read the file whole"
  echo "adif-parser-ts read all four records"
else
  echo "skipped: the third-party reader (node with adif-parser-ts on NODE_PATH) is not here"
fi
pass
