/*
 * Turns code page 437 text and numbers into the text of an ADIF log. AdifHeader and AdifRecord
 * build their output from AdifField, which passes values through AdifAscii before measuring them.
 * Frequencies are first made whole Hz by Hertz, so that the band lookup and the printed number
 * rest on the same rounded integer. Nothing here keeps state or touches a file: results come back
 * as strings, and an empty one means there is nothing to write.
 */
#include "files/adif.h"

#include "config/settings.h"

#include <cctype>
#include <cmath>
#include <cstdint>

namespace koba {
namespace {

// 80h-FFh as ASCII; nullptr: no ASCII form, written as '?'.
constexpr const char* kUpperHalf[128] = {
    // 80h: Ç ü é â ä à å ç ê ë è ï î ì Ä Å
    "C", "ue", "e", "a", "ae", "a", "a", "c", "e", "e", "e", "i", "i", "i", "Ae", "A",
    // 90h: É æ Æ ô ö ò û ù ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    "E", "ae", "AE", "o", "oe", "o", "u", "u", "y", "Oe", "Ue", "c", "GBP", "JPY", "Pts", "f",
    // A0h: á í ó ú ñ Ñ ª º ¿ ⌐ ¬ ½ ¼ ¡ « »
    "a", "i", "o", "u", "n", "N", "a", "o", "?", nullptr, nullptr, "1/2", "1/4", "!", "<<", ">>",
    // B0h-DFh: shades, box drawing and blocks
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    // E0h: α ß Γ π Σ σ µ τ Φ Θ Ω δ ∞ φ ε ∩
    nullptr, "ss", nullptr, nullptr, nullptr, nullptr, "u", nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    // F0h: ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈ ° ∙ · √ ⁿ ² ■ no-break space
    nullptr, "+-", ">=", "<=", nullptr, nullptr, "/", "~",
    nullptr, ".", ".", nullptr, "n", "2", nullptr, " "};

// The ADIF band list with the edges of each band in Hz, in frequency order.
struct Band {
  const char* name;
  // Both ends are inclusive. 64 bits are needed, as the upper bands lie far beyond a 32-bit number
  // of Hz.
  int64_t lowest, highest;
};
// The ranges must not overlap, since the lookup takes the first match: 5m starts at 54'000'001 so
// that 54 MHz exactly is 6m. Frequencies in the gaps have no band.
constexpr Band kBands[] = {
    {"2190m", 135'700, 137'800},
    {"630m", 472'000, 479'000},
    {"560m", 501'000, 504'000},
    {"160m", 1'800'000, 2'000'000},
    {"80m", 3'500'000, 4'000'000},
    {"60m", 5'060'000, 5'450'000},
    {"40m", 7'000'000, 7'300'000},
    {"30m", 10'100'000, 10'150'000},
    {"20m", 14'000'000, 14'350'000},
    {"17m", 18'068'000, 18'168'000},
    {"15m", 21'000'000, 21'450'000},
    {"12m", 24'890'000, 24'990'000},
    {"10m", 28'000'000, 29'700'000},
    {"8m", 40'000'000, 45'000'000},
    {"6m", 50'000'000, 54'000'000},
    {"5m", 54'000'001, 69'900'000},
    {"4m", 70'000'000, 71'000'000},
    {"2m", 144'000'000, 148'000'000},
    {"1.25m", 222'000'000, 225'000'000},
    {"70cm", 420'000'000, 450'000'000},
    {"33cm", 902'000'000, 928'000'000},
    {"23cm", 1'240'000'000, 1'300'000'000},
    {"13cm", 2'300'000'000, 2'450'000'000},
    {"9cm", 3'300'000'000, 3'500'000'000},
    {"6cm", 5'650'000'000, 5'925'000'000},
    {"3cm", 10'000'000'000, 10'500'000'000},
    {"1.25cm", 24'000'000'000, 24'250'000'000},
    {"6mm", 47'000'000'000, 47'200'000'000},
    {"4mm", 75'500'000'000, 81'000'000'000},
    {"2.5mm", 119'980'000'000, 123'000'000'000},
    {"2mm", 134'000'000'000, 149'000'000'000},
    {"1mm", 241'000'000'000, 250'000'000'000},
    {"submm", 300'000'000'000, 7'500'000'000'000},
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  // Equal sizes are what keeps b[i] in range below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// A frequency in MHz to whole Hz; -1 for none.
int64_t Hertz(double mhz) {
  // NaN compares false with everything, so it needs the isfinite test. The upper limit, 1e13 Hz,
  // lies above the last band and keeps the product well inside int64_t.
  if (!std::isfinite(mhz) || mhz < 0 || mhz > 1e7) return -1;
  // Rounded, not cut off: a product that lands just under a whole Hz would otherwise lose 1 Hz and
  // could fall below a band's lower edge.
  return std::llround(mhz * 1e6);
}

}  // namespace

std::string AdifAscii(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char ch : cp437) {
    // Where char is signed, the upper half would be negative and fail the range tests and the
    // table index.
    uint8_t c = static_cast<uint8_t>(ch);
    if (c >= 0x20 && c < 0x7F) {
      out += ch;
    } else if (c >= 0x80 && kUpperHalf[c - 0x80]) {
      // One character may become up to three, so the result can be longer than the input.
      out += kUpperHalf[c - 0x80];
    } else {
      out += '?';
    }
  }
  return out;
}

std::string AdifField(std::string_view name, std::string_view cp437_value) {
  if (cp437_value.empty()) return "";
  // The length has to be taken after the conversion: a six-character name with one ü (81h) becomes
  // seven characters and is written with :7.
  std::string value = AdifAscii(cp437_value);
  return "<" + std::string(name) + ":" + std::to_string(value.size()) + ">" + value;
}

std::string AdifRecord(const AdifQso& q) {
  // The order of this table is the order in the record. It holds pointers into q, so no text is
  // copied.
  const std::pair<const char*, const std::string*> fields[] = {
      {"CALL", &q.call},         {"QSO_DATE", &q.qso_date},
      {"TIME_ON", &q.time_on},   {"QSO_DATE_OFF", &q.qso_date_off},
      {"TIME_OFF", &q.time_off}, {"BAND", &q.band},
      {"FREQ", &q.freq},         {"MODE", &q.mode},
      {"COMMENT", &q.comment},   {"STATION_CALLSIGN", &q.station_callsign},
      {"OPERATOR", &q.operator_call}};
  std::string out;
  for (const auto& [name, value] : fields) {
    // Without this skip an empty member would still leave its separating blank.
    if (value->empty()) continue;
    out += AdifField(name, *value);
    out += ' ';
  }
  return out + "<EOR>\r\n";
}

std::string AdifHeader(std::string_view program_version, std::string_view created_timestamp,
                       std::string_view title) {
  std::string first = AdifAscii(title);
  if (first.empty() || first[0] == '<') first.insert(0, "ADIF ");  // '<' would open no header
  std::string out = first + "\r\n";
  out += AdifField("ADIF_VER", "3.1.4") + " " + AdifField("PROGRAMID", "koba");
  if (!program_version.empty()) out += " " + AdifField("PROGRAMVERSION", program_version);
  if (!created_timestamp.empty()) out += " " + AdifField("CREATED_TIMESTAMP", created_timestamp);
  return out + "\r\n<EOH>\r\n";
}

std::string AdifBandForMhz(double mhz) {
  int64_t hz = Hertz(mhz);
  if (hz < 0) return "";
  for (const Band& b : kBands)
    if (hz >= b.lowest && hz <= b.highest) return b.name;
  return "";
}

bool IsAdifBand(std::string_view band) { return !AdifBandName(band).empty(); }

std::string AdifBandName(std::string_view band) {
  for (const Band& b : kBands)
    if (SameName(band, b.name)) return b.name;
  return "";
}

std::string AdifFreq(double mhz) {
  int64_t hz = Hertz(mhz);
  if (hz < 0) return "";
  std::string out = std::to_string(hz / 1'000'000);  // integers know no locale
  int64_t fraction = hz % 1'000'000;
  if (fraction != 0) {
    std::string digits = std::to_string(fraction);
    // Restores the leading zeros that to_string drops: 14.0705 MHz is 14070500 Hz, the remainder
    // 70500 is padded to "070500" and then trimmed to "0705". The trimming stops in time because
    // the fraction is not 0.
    digits.insert(0, 6 - digits.size(), '0');
    while (digits.back() == '0') digits.pop_back();
    out += '.' + digits;
  }
  return out;
}

bool IsAdifCall(std::string_view call) {
  if (call.empty() || call.size() > 20) return false;
  for (char c : call)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/') return false;
  return true;
}

std::string AdifUpper(std::string_view call) {
  std::string out(call);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string AdifStationCall(std::string_view my_call, std::string& refused) {
  refused.clear();
  const size_t first = my_call.find_first_not_of(' ');
  // A blank own call is not a refusal: refused stays empty.
  if (first == std::string_view::npos) return "";
  const std::string_view call = my_call.substr(first, my_call.find_last_not_of(' ') + 1 - first);
  // Must come before the call sign test, which a built-in text made only of letters would pass.
  // The comparison is exact, including case.
  if (call == BuiltInMyCall) return "";
  if (!IsAdifCall(call)) {
    // The caller gets the trimmed text in its original case.
    refused = call;
    return "";
  }
  return AdifUpper(call);
}

}  // namespace koba
