// ADIF writing: code page 437 text as ASCII, fields, records, the header and the band list.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "files/adif.h"

namespace {

// Compares the ADIF writer's output with whole expected strings. Character conversion and the
// mapping from frequency to band run as parameterised tables of named rows, while fields, records,
// the header, band names and frequency text have plain tests. The levels build on each other:
// converting a character can lengthen a value, the length in a field counts the converted value,
// and a record strings such fields together. The tests keep no state of their own, so their order
// does not matter.
struct Transliteration {
  const char* name;
  std::string cp437;
  std::string ascii;
};
// GoogleTest finds this overload through the argument's type and prints the row's name for a
// failing case instead of the raw bytes of the struct.
void PrintTo(const Transliteration& c, std::ostream* os) { *os << c.name; }

class AdifAsciiTest : public ::testing::TestWithParam<Transliteration> {};

TEST_P(AdifAsciiTest, WritesTheUsualAsciiForm) {
  EXPECT_EQ(koba::AdifAscii(GetParam().cp437), GetParam().ascii);
}

// One byte can become up to three characters, as 0xAB becomes "1/2", so lengths may grow. The case
// of neighbouring letters has no influence: 0x81 before a capital N still gives "ue". Bytes
// without an ASCII form, control codes among them, become one '?' each. The ControlCodes row
// passes the length 7 because the string holds a zero byte, at which a plain literal would end
// after "A"; its literal is split before "B" because a hex escape would take that letter as
// another digit.
INSTANTIATE_TEST_SUITE_P(
    Cp437, AdifAsciiTest,
    ::testing::Values(
        Transliteration{"Ascii", "DK5XY/P 73 <B>!~", "DK5XY/P 73 <B>!~"},
        Transliteration{"GermanSmall", "\x84\x94\x81\xE1", "aeoeuess"},
        Transliteration{"GermanCapital", "\x8E\x99\x9A", "AeOeUe"},
        Transliteration{"Muenchen", "M\x81NCHEN", "MueNCHEN"},
        Transliteration{"Accents", "\x82\x8A\x88\x89\x85\xA0\x83\x86\x87\x80\x90",
                        "eeeeaaaacCE"},
        Transliteration{"Nordic", "\x91\x92\x8F", "aeAEA"},
        Transliteration{"Spanish", "\xA4\xA5\xA8\xAD", "nN?!"},
        Transliteration{"Money", "\x9B\x9C\x9D\x9E", "cGBPJPYPts"},
        Transliteration{"Signs", "\xAB\xAC\xAE\xAF\xF1\xF2\xF3\xF6\xFD\xFF",
                        "1/21/4<<>>+->=<=/2 "},
        Transliteration{"NoAsciiForm", "\xB3\xC4\xDB\xE0\xE3\xEA\xF8\xFE\xA9\xAA", "??????????"},
        Transliteration{"ControlCodes", std::string("A\x00\x07\x09\x1A\x7F" "B", 7), "A?????B"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AdifFieldTest, LengthCountsTheAsciiCharacters) {
  EXPECT_EQ(koba::AdifField("CALL", "DK5XY/P"), "<CALL:7>DK5XY/P");
  // Five bytes go in and seven characters come out: G, R, Ue, ss, E. The split literal keeps the
  // final E out of the hex escape.
  EXPECT_EQ(koba::AdifField("COMMENT", "GR\x9A\xE1" "E"), "<COMMENT:7>GRUessE");
  EXPECT_EQ(koba::AdifField("COMMENT", ""), "") << "an empty value is no field";
}

TEST(AdifRecordTest, FieldsInTheirOrderOnOneLine) {
  // The order of the output belongs to the writer, not to these assignments: the mode is set
  // second but written after the frequency. The contact runs past midnight at the turn of the
  // year, so the end carries a date of its own. The comment has five bytes but a length of 6,
  // since 0x99 becomes "Oe".
  koba::AdifQso q;
  q.call = "OE3KLM";
  q.mode = "PAC";
  q.qso_date = "20261231";
  q.time_on = "2350";
  q.qso_date_off = "20270101";
  q.time_off = "0020";
  q.band = "20m";
  q.freq = "14.0705";
  q.comment = "SCH\x99N";
  q.station_callsign = "DK5XY";
  q.operator_call = "DK5XY";
  EXPECT_EQ(koba::AdifRecord(q),
            "<CALL:6>OE3KLM <QSO_DATE:8>20261231 <TIME_ON:4>2350 <QSO_DATE_OFF:8>20270101 "
            "<TIME_OFF:4>0020 <BAND:3>20m <FREQ:7>14.0705 <MODE:3>PAC <COMMENT:6>SCHOeN "
            "<STATION_CALLSIGN:5>DK5XY <OPERATOR:5>DK5XY <EOR>\r\n");

  // Members left empty produce no field at all, neither a tag of length 0 nor an extra blank.
  koba::AdifQso begun;  // a contact whose end is not known
  begun.call = "W1AW";
  begun.qso_date = "20260203";
  begun.time_on = "0905";
  begun.mode = "RTTY";
  EXPECT_EQ(koba::AdifRecord(begun),
            "<CALL:4>W1AW <QSO_DATE:8>20260203 <TIME_ON:4>0905 <MODE:4>RTTY <EOR>\r\n");
}

TEST(AdifHeaderTest, TextThenVersionAndProgram) {
  // The time stamp counts 15 characters: eight digits, a blank and six digits. In the second call
  // the empty version and time stamp drop their fields, while the format version and program name
  // remain.
  EXPECT_EQ(koba::AdifHeader("2.6.0", "20260203 090500", "koba log"),
            "koba log\r\n<ADIF_VER:5>3.1.4 <PROGRAMID:4>koba <PROGRAMVERSION:5>2.6.0 "
            "<CREATED_TIMESTAMP:15>20260203 090500\r\n<EOH>\r\n");
  // A header must not begin with '<', which would make the file one without a header.
  EXPECT_EQ(koba::AdifHeader("", "", "<x>"),
            "ADIF <x>\r\n<ADIF_VER:5>3.1.4 <PROGRAMID:4>koba\r\n<EOH>\r\n");
}

// An empty band stands for a frequency that lies in no band.
struct BandCase {
  const char* name;
  double mhz;
  const char* band;
};
void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }

class AdifBandTest : public ::testing::TestWithParam<BandCase> {};

TEST_P(AdifBandTest, FrequencyToBand) {
  EXPECT_EQ(koba::AdifBandForMhz(GetParam().mhz), GetParam().band) << GetParam().mhz;
}

INSTANTIATE_TEST_SUITE_P(
    Edges, AdifBandTest,
    ::testing::Values(BandCase{"Lf", 0.1357, "2190m"}, BandCase{"BelowLf", 0.1356, ""},
                      BandCase{"Mf630", 0.475, "630m"}, BandCase{"Mf560", 0.504, "560m"},
                      BandCase{"TopBand", 2.0, "160m"}, BandCase{"Gap", 2.5, ""},
                      BandCase{"Pactor80", 3.583, "80m"}, BandCase{"Sixty", 5.3515, "60m"},
                      BandCase{"Forty", 7.3, "40m"}, BandCase{"AboveForty", 7.3001, ""},
                      BandCase{"Thirty", 10.1455, "30m"}, BandCase{"Twenty", 14.0705, "20m"},
                      BandCase{"AboveTwenty", 14.351, ""}, BandCase{"Seventeen", 18.1, "17m"},
                      BandCase{"Fifteen", 21.08, "15m"}, BandCase{"Twelve", 24.92, "12m"},
                      BandCase{"Ten", 29.7, "10m"}, BandCase{"Eight", 40.68, "8m"},
                      BandCase{"SixTop", 54.0, "6m"}, BandCase{"Five", 54.5, "5m"},
                      BandCase{"Four", 70.2, "4m"}, BandCase{"Two", 144.8, "2m"},
                      BandCase{"OneQuarter", 223.5, "1.25m"}, BandCase{"Seventy", 432.1, "70cm"},
                      BandCase{"ThirtyThree", 903.0, "33cm"}, BandCase{"TwentyThree", 1296.2, "23cm"},
                      BandCase{"Thirteen", 2320.0, "13cm"}, BandCase{"Nine", 3400.0, "9cm"},
                      BandCase{"Six", 5760.0, "6cm"}, BandCase{"Three", 10368.0, "3cm"},
                      BandCase{"OneQuarterCm", 24048.0, "1.25cm"}, BandCase{"SixMm", 47088.0, "6mm"},
                      BandCase{"FourMm", 76032.0, "4mm"}, BandCase{"TwoHalfMm", 122250.0, "2.5mm"},
                      BandCase{"TwoMm", 134928.0, "2mm"}, BandCase{"OneMm", 241920.0, "1mm"},
                      BandCase{"SubMm", 300000.0, "submm"}, BandCase{"Negative", -14.07, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AdifBandListTest, NamesOfTheListInAnyCase) {
  for (const char* band : {"2190m", "630m", "560m", "160m", "80m", "60m", "40m", "30m", "20m",
                           "17m", "15m", "12m", "10m", "8m", "6m", "5m", "4m", "2m", "1.25m",
                           "70cm", "33cm", "23cm", "13cm", "9cm", "6cm", "3cm", "1.25cm", "6mm",
                           "4mm", "2.5mm", "2mm", "1mm", "submm"})
    EXPECT_TRUE(koba::IsAdifBand(band)) << band;
  // The result is the list's own lower-case spelling, whatever case the argument has.
  EXPECT_EQ(koba::AdifBandName("20M"), "20m");
  EXPECT_EQ(koba::AdifBandName("70CM"), "70cm");
  // Near misses: the whole name must match, so a missing unit, a trailing blank or an extra letter
  // is enough to fail.
  for (const char* no : {"", "20", "11m", "3cm ", "20mm", "m", "SUBMMX"})
    EXPECT_FALSE(koba::IsAdifBand(no)) << no;
}

TEST(AdifFreqTest, MegahertzWithAPointAndNoTrailingZeros) {
  EXPECT_EQ(koba::AdifFreq(14.0705), "14.0705");
  // When all decimals are zeros the point goes as well.
  EXPECT_EQ(koba::AdifFreq(7.0), "7");
  EXPECT_EQ(koba::AdifFreq(3.5830004), "3.583");  // to the Hz
  EXPECT_EQ(koba::AdifFreq(0.1365), "0.1365");
  // Six decimals are kept, so a single Hz still shows at this size.
  EXPECT_EQ(koba::AdifFreq(10368.000001), "10368.000001");
  // A negative frequency gives an empty text, which AdifField turns into no field.
  EXPECT_EQ(koba::AdifFreq(-1.0), "");
}

}  // namespace
