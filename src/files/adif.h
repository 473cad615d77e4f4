// ADIF 3 (the ADI form), the exchange format of amateur logs: fields, records, the header and
// the band list. Every value is written in ASCII, whatever code page 437 text it is made from,
// so that a field's length is its number of characters for every reader. Numbers are written
// in the C locale, never in the user's.
#pragma once

#include <string>
#include <string_view>

namespace koba {

// Code page 437 text as ASCII (codes 32-126): printable ASCII as itself, the letters and signs
// of the upper half by their usual transliteration (ü ue, ä ae, ö oe, Ä Ae, Ö Oe, Ü Ue, ß ss,
// é è ê ë e, à á â å a, ç c, ñ n, æ ae, Æ AE, £ GBP, ½ 1/2, « <<, ± +-, ...), anything else
// (control codes, box drawing, blocks, most Greek letters) as '?'.
std::string AdifAscii(std::string_view cp437);

// One field, "<NAME:LENGTH>VALUE", the value made ASCII first; an empty value gives an empty
// string (no field).
std::string AdifField(std::string_view name, std::string_view cp437_value);

// One contact. Dates are YYYYMMDD and times HHMM (or HHMMSS), both in UTC; band an ADIF band
// name (see IsAdifBand), freq a number of MHz (see AdifFreq). An empty member is left out of
// the record; text members are code page 437 and made ASCII.
struct AdifQso {
  std::string call, mode, qso_date, time_on, qso_date_off, time_off, band, freq, comment,
      station_callsign, operator_call;
};

// The record on one line: CALL, QSO_DATE, TIME_ON, QSO_DATE_OFF, TIME_OFF, BAND, FREQ, MODE,
// COMMENT, STATION_CALLSIGN, OPERATOR in this order, the present ones separated by a blank,
// then " <EOR>" and CR LF.
std::string AdifRecord(const AdifQso& qso);

// The header: a first line of text (title, made ASCII, never beginning with '<'), then
// ADIF_VER, PROGRAMID "koba", PROGRAMVERSION and CREATED_TIMESTAMP ("YYYYMMDD HHMMSS" in UTC;
// left out when empty) on one line, then "<EOH>"; lines end with CR LF.
std::string AdifHeader(std::string_view program_version, std::string_view created_timestamp,
                       std::string_view title = "koba logbook");

// The ADIF band that holds a frequency (in MHz, the band edges belong to the band); empty when
// none does.
std::string AdifBandForMhz(double mhz);
// Whether a name is one of the ADIF band list (2190m ... submm), in any case of its letters.
bool IsAdifBand(std::string_view band);
// The band's name as the list writes it ("20M" gives "20m"); empty for no band of the list.
std::string AdifBandName(std::string_view band);

// Whether a text is a call sign as the log fields take one: 1 to 20 letters, digits and '/'.
bool IsAdifCall(std::string_view call);
// A call sign in capitals (ASCII letters only).
std::string AdifUpper(std::string_view call);
// The own call for STATION_CALLSIGN and OPERATOR: MyCall without its leading and trailing
// blanks, in capitals. Empty when it is empty, still the built-in one ("Hello"), or no call
// sign; in that last case `refused` is that text, otherwise it is empty.
std::string AdifStationCall(std::string_view my_call, std::string& refused);

// A frequency in MHz as an ADIF number: the C locale's '.', at most six decimals (1 Hz),
// trailing zeros dropped ("14.0705", "7"). Empty for a value that is not finite or below 0.
std::string AdifFreq(double mhz);

}  // namespace koba
