// koba --adif: logbook lines to ADIF records, read back by a small ADIF reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/adif.h"

namespace {

using Record = std::map<std::string, std::string>;

// A reader as common loggers have one: <NAME:LENGTH[:TYPE]>VALUE, the length counting
// characters (a UTF-8 sequence is one), so that a value whose bytes are not all ASCII would
// run past its end; text before the first field is the header's own; <EOH> ends the header,
// <EOR> each record.
struct Adif {
  // Stays empty when the text has no <EOH>, because the fields move here at that tag.
  Record header;
  std::vector<Record> records;
};
// The scan hops from '<' to '<' but starts again behind each value, so the declared length alone
// decides where a value ends. In "<COMMENT:4>A<B>" the four characters "A<B>" are stepped over as
// a whole and the '<' inside them is not taken for a tag.
Adif ReadAdif(const std::string& text) {
  Adif adif;
  Record current;
  // Feeds just the check at <EOR>: if the text opens with free header text, a record closed before
  // <EOH> is a failure.
  bool in_header = text.empty() || text[0] != '<';
  size_t at = 0;
  while ((at = text.find('<', at)) != std::string::npos) {
    size_t close = text.find('>', at);
    EXPECT_NE(close, std::string::npos) << "an unclosed tag";
    // EXPECT_NE reports but does not stop, so the break is needed: close + 1 would wrap round from
    // npos to 0 and the scan would start over without end.
    if (close == std::string::npos) break;
    std::string tag = text.substr(at + 1, close - at - 1);
    at = close + 1;
    // Field names may come in either case, and the tests look them up in capitals. The cast to
    // unsigned char is needed because toupper is undefined for negative values other than EOF.
    for (char& c : tag) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (tag == "EOH") {
      adif.header = current;
      current.clear();
      in_header = false;
      continue;
    }
    if (tag == "EOR") {
      EXPECT_FALSE(in_header);
      adif.records.push_back(current);
      current.clear();
      continue;
    }
    size_t colon = tag.find(':');
    EXPECT_NE(colon, std::string::npos) << tag;
    if (colon == std::string::npos) continue;
    // stoul stops at the first character that is no digit, so "5:S" gives 5 and an optional type
    // is passed over. A length without digits throws and fails the test.
    size_t length = std::stoul(tag.substr(colon + 1));
    size_t start = at;
    // Each pass takes one character: its first byte here, then the bytes of the form 10xxxxxx that
    // continue it. For "<CALL:5>DK5XY" that is five passes of one byte. Had a writer counted bytes
    // for a two-byte letter, the loop would run one character into what follows, and the
    // comparison would show it. The test against the text's size ends a length that is too large.
    for (size_t n = 0; n < length && at < text.size(); ++n) {
      ++at;
      while (at < text.size() && (static_cast<uint8_t>(text[at]) & 0xC0) == 0x80) ++at;
    }
    // A field that comes twice in a record keeps its last value.
    current[tag.substr(0, colon)] = text.substr(start, at - start);
  }
  return adif;
}

// The time zone belongs to the whole process, so the fixture notes TZ before each test and puts it
// back afterwards. A test calls Zone before Export, as the expected UTC times depend on it.
class AdifTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied because the pointer from getenv may not outlive a later setenv. Unset
    // and empty are kept apart by had_, since an empty TZ means UTC while an unset one means the
    // system's own zone.
    const char* tz = std::getenv("TZ");
    saved_ = tz ? tz : "";
    had_ = tz != nullptr;
  }
  void TearDown() override {
    if (had_)
      setenv("TZ", saved_.c_str(), 1);
    else
      unsetenv("TZ");
    // Has the C library read the restored TZ again; changing the environment alone need not alter
    // the zone it has already loaded.
    tzset();
  }
  static void Zone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
  // Runs the exporter on strings and reads its output back, so that tests compare fields, not
  // bytes. The options come by value, so setting the version here leaves the caller's untouched;
  // both counts and errors are overwritten by each call.
  static Adif Export(const std::string& log, kobacli::ExportCounts& counts, std::string& errors,
                     kobacli::AdifOptions options = {}) {
    std::istringstream in(log);
    std::ostringstream out, err;
    options.program_version = "9.9";
    counts = kobacli::ExportAdif(in, out, err, options);
    errors = err.str();
    // The format's lengths count characters, and in plain ASCII a character is one byte, so
    // readers that count either way agree. This check runs on the output of each Export, whatever
    // the test looks at. The inner cast prints a byte such as 0x84 as 132 where char is signed,
    // not as -124.
    for (char c : out.str())
      EXPECT_TRUE((c >= 0x20 && c < 0x7F) || c == '\r' || c == '\n')
          << "not ASCII: " << static_cast<int>(static_cast<uint8_t>(c));
    return ReadAdif(out.str());
  }

 private:
  std::string saved_;
  bool had_ = false;
};

TEST_F(AdifTest, LogbookLinesBecomeRecordsInUtc) {
  // With local time equal to UTC the expected times can be read straight off the lines, and a
  // change of date comes from the line alone: 23:50...00:20 ends before it starts, so the end
  // moves to the next day, 20270101.
  Zone("UTC0");
  // The literal is split after \xE1 because a hex escape swallows all hex digits that follow, and
  // the E of "E AUS" is one. The closing \x1A, the old end-of-file mark, must give neither a
  // record nor a skipped line.
  const std::string log =
      "DK5XY     P  03.02.2026  09:05...09:41  NICE QSO\r\n"   // the designed example
      "OH2BAD    A  03.02.2026  10:00...10:12  \r\n"           // no remark
      "W1AW      B  31.12.2026  23:50...00:20  NEW YEAR\r\n"   // over midnight and the year
      "DL1ABCDEF  P  01.03.2026  12:00...12:30  \r\n"           // 9 characters, written whole
      "DL1ABCDEFG  P  01.03.2026  12:00...12:30  A<B> \x84\x94\r\n"  // 10, '<' and CP437 umlauts
      "OE3KLM/P  A  02.03.2026  08:00...08:10  GR\x9A\xE1" "E AUS M\x81NCHEN\r\n"  // '/' and umlauts
      "\x1A";
  kobacli::ExportCounts counts;
  std::string errors;
  Adif adif = Export(log, counts, errors);
  EXPECT_EQ(counts.skipped, 0);
  EXPECT_EQ(counts.incomplete, 0);
  EXPECT_EQ(errors, "");
  EXPECT_EQ(adif.header["ADIF_VER"], "3.1.4");
  EXPECT_EQ(adif.header["PROGRAMID"], "koba");
  EXPECT_EQ(adif.header["PROGRAMVERSION"], "9.9");
  // The moment of the run can't be foreseen, so the length is compared: eight digits of date, a
  // blank and six digits of time make 15.
  EXPECT_EQ(adif.header["CREATED_TIMESTAMP"].size(), 15u);
  // Whole maps are compared, so a field too many fails as well as one missing: OH2BAD has no
  // remark and must have no COMMENT, not an empty one. Umlauts become two small letters even among
  // capitals, so GR, \x9A, \xE1 and E give "GR" "Ue" "ss" "E".
  std::vector<Record> want = {
      {{"CALL", "DK5XY"}, {"QSO_DATE", "20260203"}, {"TIME_ON", "0905"},
       {"QSO_DATE_OFF", "20260203"}, {"TIME_OFF", "0941"}, {"MODE", "PAC"},
       {"COMMENT", "NICE QSO"}},
      {{"CALL", "OH2BAD"}, {"QSO_DATE", "20260203"}, {"TIME_ON", "1000"},
       {"QSO_DATE_OFF", "20260203"}, {"TIME_OFF", "1012"}, {"MODE", "TOR"}},
      {{"CALL", "W1AW"}, {"QSO_DATE", "20261231"}, {"TIME_ON", "2350"},
       {"QSO_DATE_OFF", "20270101"}, {"TIME_OFF", "0020"}, {"MODE", "RTTY"},
       {"COMMENT", "NEW YEAR"}},
      {{"CALL", "DL1ABCDEF"}, {"QSO_DATE", "20260301"}, {"TIME_ON", "1200"},
       {"QSO_DATE_OFF", "20260301"}, {"TIME_OFF", "1230"}, {"MODE", "PAC"}},
      {{"CALL", "DL1ABCDEFG"}, {"QSO_DATE", "20260301"}, {"TIME_ON", "1200"},
       {"QSO_DATE_OFF", "20260301"}, {"TIME_OFF", "1230"}, {"MODE", "PAC"},
       {"COMMENT", "A<B> aeoe"}},  // transliterated
      {{"CALL", "OE3KLM/P"}, {"QSO_DATE", "20260302"}, {"TIME_ON", "0800"},
       {"QSO_DATE_OFF", "20260302"}, {"TIME_OFF", "0810"}, {"MODE", "TOR"},
       {"COMMENT", "GRUessE AUS MueNCHEN"}},
  };
  // An ASSERT, since the loop below indexes both lists by the same number.
  ASSERT_EQ(adif.records.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(adif.records[i], want[i]) << "record " << i;
}

TEST_F(AdifTest, LocalTimesConvertWithTheZoneOfTheirDate) {
  // In this notation the sign counts westwards, so -1 is one hour ahead of UTC. Summer time runs
  // from the last Sunday in March to the last Sunday in October. As the rule is spelled out, the
  // test needs no zone files on the machine.
  Zone("CET-1CEST,M3.5.0,M10.5.0/3");
  const std::string log =
      "DK5XY     P  15.01.2026  09:05...09:41  \r\n"   // winter: UTC+1
      "DK5XY     P  15.07.2026  09:05...09:41  \r\n"   // summer: UTC+2
      "DK5XY     P  01.01.2026  00:30...00:45  \r\n";  // the UTC date is the day before
  kobacli::ExportCounts counts;
  std::string errors;
  Adif adif = Export(log, counts, errors);
  EXPECT_EQ(errors, "");
  // The offset must be that of the line's own date, not of the day the test runs: 09:05 is 08:05
  // UTC in January and 07:05 in July, and 00:30 on 1 January falls on 31 December at 23:30.
  ASSERT_EQ(adif.records.size(), 3u);
  EXPECT_EQ(adif.records[0]["TIME_ON"], "0805");
  EXPECT_EQ(adif.records[1]["TIME_ON"], "0705");
  EXPECT_EQ(adif.records[1]["TIME_OFF"], "0741");
  EXPECT_EQ(adif.records[2]["QSO_DATE"], "20251231");
  EXPECT_EQ(adif.records[2]["TIME_ON"], "2330");
}

TEST_F(AdifTest, DamagedLinesAreSkippedAndNamed) {
  Zone("UTC0");
  const std::string log =
      "DK5XY     P  03.02.2026  09:05...09:41  OK\r\n"
      "DK5XY     P  03.02.2026  09:05...09:4\r\n"                                 // cut short
      "\r\n"                                                                    // empty
      "DK5XY     X  03.02.2026  09:05...09:41  \r\n"                              // no mode
      "DK5XY     P  31.02.2026  09:05...09:41  \r\n"                              // no date
      "DK5XY     P  03.02.2026  25:05...09:41  \r\n"                              // no time
      "DK5XY P  03.02.2026  09:05...09:41  \r\n"                                  // unpadded
      "DK5XY     P  03.02.2026  09:05GARBAGE\r\n"                                 // glued junk
      "OH2BAD    A  04.02.2026  10:00...10:12\n";  // an editor's LF and cut blanks: still a line
  kobacli::ExportCounts counts;
  std::string errors;
  Adif adif = Export(log, counts, errors);
  // Of the nine lines two become records and the empty third is passed over in silence, which
  // leaves six.
  EXPECT_EQ(counts.skipped, 6);
  // The blank after the number makes the match exact. Numbers count the lines of the file, the
  // empty one included, so that a user finds the place in an editor.
  for (int line : {2, 4, 5, 6, 7, 8})
    EXPECT_NE(errors.find("line " + std::to_string(line) + " "), std::string::npos) << errors;
  EXPECT_EQ(errors.find("line 3 "), std::string::npos) << "an empty line is no damage";
  ASSERT_EQ(adif.records.size(), 2u);
  EXPECT_EQ(adif.records[0]["COMMENT"], "OK");
  EXPECT_EQ(adif.records[1]["CALL"], "OH2BAD");
}

// A line koba began when the link came up and never completed (the power went): the next
// connection's line follows it on the same line of the file, or the file ends after it.
TEST_F(AdifTest, BegunLinesAreExportedWithoutTheirEndAndNamed) {
  Zone("UTC0");
  // The first line holds one begun entry and a complete one, the second two begun and a complete
  // one, the third one begun: 1 + 2 + 1 = 4 incomplete, six records in all. The break between
  // entries shows where a call follows directly on a start time, as in "09:05DL1ABC".
  const std::string log =
      "DK5XY     P  03.02.2026  09:05DL1ABC    P  03.02.2026  10:00...10:30  QSL\r\n"
      "W1AW      B  04.02.2026  11:00W1AW      B  04.02.2026  11:20DK5XY     A  04.02.2026  "
      "12:00...12:05\r\n"
      "OE3KLM    A  05.02.2026  23:58";  // the file ends in a begun line
  kobacli::ExportCounts counts;
  std::string errors;
  Adif adif = Export(log, counts, errors);
  EXPECT_EQ(counts.skipped, 0);
  EXPECT_EQ(counts.incomplete, 4);
  // A begun entry has neither QSO_DATE_OFF nor TIME_OFF; no end is made up for it. Records keep
  // the order of the entries within a line.
  std::vector<Record> want = {
      {{"CALL", "DK5XY"}, {"QSO_DATE", "20260203"}, {"TIME_ON", "0905"}, {"MODE", "PAC"}},
      {{"CALL", "DL1ABC"}, {"QSO_DATE", "20260203"}, {"TIME_ON", "1000"},
       {"QSO_DATE_OFF", "20260203"}, {"TIME_OFF", "1030"}, {"MODE", "PAC"}, {"COMMENT", "QSL"}},
      {{"CALL", "W1AW"}, {"QSO_DATE", "20260204"}, {"TIME_ON", "1100"}, {"MODE", "RTTY"}},
      {{"CALL", "W1AW"}, {"QSO_DATE", "20260204"}, {"TIME_ON", "1120"}, {"MODE", "RTTY"}},
      {{"CALL", "DK5XY"}, {"QSO_DATE", "20260204"}, {"TIME_ON", "1200"},
       {"QSO_DATE_OFF", "20260204"}, {"TIME_OFF", "1205"}, {"MODE", "TOR"}},
      {{"CALL", "OE3KLM"}, {"QSO_DATE", "20260205"}, {"TIME_ON", "2358"}, {"MODE", "TOR"}},
  };
  ASSERT_EQ(adif.records.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(adif.records[i], want[i]) << "record " << i;
  for (const char* named : {"line 1 of the logbook (DK5XY, 20260203 0905 UTC) was begun",
                            "line 2 of the logbook (W1AW, 20260204 1100 UTC) was begun",
                            "line 2 of the logbook (W1AW, 20260204 1120 UTC) was begun",
                            "line 3 of the logbook (OE3KLM, 20260205 2358 UTC) was begun"})
    EXPECT_NE(errors.find(named), std::string::npos) << errors;
  // DL1ABC is complete and must not be named, although it stands on the same line as a begun
  // entry.
  EXPECT_EQ(errors.find("DL1ABC"), std::string::npos) << errors;
}

// The nights the clock changes, in Berlin: on 29 March 2026 02:00 CET becomes 03:00 CEST; on
// 25 October 2026 03:00 CEST becomes 02:00 CET.
struct ClockNight {
  const char* name;
  // Without its line end, which the test adds.
  const char* line;
  // This and the next three are the record's fields in UTC, not the local values of the line.
  const char* date_on;
  const char* time_on;
  const char* date_off;
  const char* time_off;
  std::vector<std::string> notes;  // what standard error names, in order
};
// GoogleTest finds this by the argument's type and names the case in its messages; without it the
// struct would be printed as raw bytes.
void PrintTo(const ClockNight& c, std::ostream* os) { *os << c.name; }

// Derives from AdifTest, not from TestWithParam, so that TZ is saved and restored here too;
// WithParamInterface adds the parameter.
class ClockNightTest : public AdifTest, public ::testing::WithParamInterface<ClockNight> {};

TEST_P(ClockNightTest, LocalTimesConvertByTheStatedRule) {
  const ClockNight& c = GetParam();
  // The same nights run with the system's zone data and with the written-out rule, and both must
  // give the same answers.
  for (const char* zone : {"Europe/Berlin", "CET-1CEST,M3.5.0,M10.5.0/3"}) {
    // A zone name the C library can't find is commonly taken as UTC without an error, so the
    // expected times would fail for lack of data rather than for a wrong conversion.
    if (std::string(zone) == "Europe/Berlin" && !std::ifstream("/usr/share/zoneinfo/Europe/Berlin"))
      continue;  // no zone data on this machine; the rule of the same zone follows
    Zone(zone);
    kobacli::ExportCounts counts;
    std::string errors;
    Adif adif = Export(std::string(c.line) + "\r\n", counts, errors);
    ASSERT_EQ(adif.records.size(), 1u) << zone;
    // Not const, because operator[] on a map may insert. A missing field thus reads as empty and
    // fails the comparison.
    Record& r = adif.records[0];
    EXPECT_EQ(r["QSO_DATE"], c.date_on) << zone;
    EXPECT_EQ(r["TIME_ON"], c.time_on) << zone;
    EXPECT_EQ(r["QSO_DATE_OFF"], c.date_off) << zone;
    EXPECT_EQ(r["TIME_OFF"], c.time_off) << zone;
    // The count goes by times, not by lines: a start and an end both in the missing hour make 2.
    EXPECT_EQ(counts.clock_rule, static_cast<int>(c.notes.size())) << zone;
    // Each search begins where the last note was found, which checks their order too. After a miss
    // the position is npos, so the remaining notes fail as well.
    size_t at = 0;
    for (const std::string& note : c.notes) {
      at = errors.find(note, at);
      EXPECT_NE(at, std::string::npos) << zone << ": " << note << "\n" << errors;
    }
    // Where no time was doubtful, standard error must be entirely empty; otherwise the notes are
    // merely looked for in it.
    if (c.notes.empty()) {
      EXPECT_EQ(errors, "") << zone;
    }
  }
}

// CET is UTC+1 and CEST UTC+2. A time in the missing hour takes the offset before the change:
// 02:30 less one hour is 01:30 UTC. A time that came twice is read as the first, so 02:30 less two
// hours is 00:30 UTC. An end must also not lie before its start: for 02:50...02:10 the start is
// 00:50 UTC, the first 02:10 would be 00:10, so the second, 01:10 UTC, is taken. The last case
// crosses midnight locally while both UTC times stay on 31 December.
INSTANTIATE_TEST_SUITE_P(
    Berlin, ClockNightTest,
    ::testing::Values(
        ClockNight{"BeforeForward", "DK5XY     P  29.03.2026  01:50...03:10",
                   "20260329", "0050", "20260329", "0110", {}},
        ClockNight{"InTheMissingHour", "DK5XY     P  29.03.2026  02:30...02:45",
                   "20260329", "0130", "20260329", "0145",
                   {"line 1 of the logbook (DK5XY): TIME_ON 02:30 on 29.03.2026 did not exist "
                    "(the clock was put forward); taken with the offset before the change, "
                    "01:30 UTC",
                    "TIME_OFF 02:45 on 29.03.2026 did not exist (the clock was put forward); "
                    "taken with the offset before the change, 01:45 UTC"}},
        ClockNight{"EndInTheMissingHour", "DK5XY     P  29.03.2026  01:40...02:20",
                   "20260329", "0040", "20260329", "0120",
                   {"TIME_OFF 02:20 on 29.03.2026 did not exist"}},
        ClockNight{"AroundBack", "DK5XY     P  25.10.2026  01:30...03:30",
                   "20261024", "2330", "20261025", "0230", {}},
        ClockNight{"InTheDoubleHour", "DK5XY     P  25.10.2026  02:30...02:45",
                   "20261025", "0030", "20261025", "0045",
                   {"TIME_ON 02:30 on 25.10.2026 was there twice (the clock was put back); "
                    "taken as the first, 00:30 UTC",
                    "TIME_OFF 02:45 on 25.10.2026 was there twice (the clock was put back); "
                    "taken as the first after the start, 00:45 UTC"}},
        // 02:50 CEST, then the clock goes back and shows 02:10 again: twenty minutes, not a day
        ClockNight{"EndAfterTheClockWentBack", "DK5XY     P  25.10.2026  02:50...02:10",
                   "20261025", "0050", "20261025", "0110",
                   {"TIME_ON 02:50 on 25.10.2026 was there twice",
                    "TIME_OFF 02:10 on 25.10.2026 was there twice (the clock was put back); "
                    "taken as the first after the start, 01:10 UTC"}},
        ClockNight{"OverNewYear", "DK5XY     P  31.12.2026  23:50...00:20",
                   "20261231", "2250", "20261231", "2320", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdifTest, BandFrequencyAndCallInEveryRecord) {
  Zone("UTC0");
  // One complete and one begun line, as both kinds of record must carry the station's fields.
  const std::string log =
      "DK5XY     P  03.02.2026  09:05...09:41  \r\n"
      "OH2BAD    A  03.02.2026  10:00\r\n";
  kobacli::AdifOptions options;
  options.freq = "14.0705";
  options.call = "dl1abc/p";
  std::string error;
  // The check has to come before the export because it also completes the options: the band 20m is
  // never set here but derived from 14.0705.
  ASSERT_TRUE(kobacli::CheckAdifOptions(options, error)) << error;
  kobacli::ExportCounts counts;
  std::string errors;
  Adif adif = Export(log, counts, errors, options);
  ASSERT_EQ(adif.records.size(), 2u);
  for (Record& r : adif.records) {
    EXPECT_EQ(r["BAND"], "20m");
    EXPECT_EQ(r["FREQ"], "14.0705");
    EXPECT_EQ(r["STATION_CALLSIGN"], "DL1ABC/P");
    EXPECT_EQ(r["OPERATOR"], "DL1ABC/P");
  }
  kobacli::AdifOptions none;
  adif = Export(log, counts, errors, none);
  ASSERT_EQ(adif.records.size(), 2u);
  // Asks with count, since operator[] would answer an absent field with an empty string and hide
  // the difference from a field written empty.
  for (const char* field : {"BAND", "FREQ", "STATION_CALLSIGN", "OPERATOR"})
    EXPECT_EQ(adif.records[0].count(field), 0u) << field;
}

struct OptionCase {
  const char* name;
  const char* band;
  const char* freq;
  const char* call;
  bool ok;
  const char* band_after;  // or the error's beginning
  // Compared for accepted options alone; cases that fail leave it empty.
  const char* freq_after;
};
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class AdifOptionTest : public ::testing::TestWithParam<OptionCase> {};

// The options go in as typed and are changed in place, so an accepted case also checks their final
// form; a refused one checks just the message.
TEST_P(AdifOptionTest, CheckedAndCompleted) {
  const OptionCase& c = GetParam();
  kobacli::AdifOptions o;
  o.band = c.band;
  o.freq = c.freq;
  o.call = c.call;
  std::string error;
  ASSERT_EQ(kobacli::CheckAdifOptions(o, error), c.ok) << error;
  if (c.ok) {
    EXPECT_EQ(o.band, c.band_after);
    EXPECT_EQ(o.freq, c.freq_after);
  } else {
    // rfind with position 0 can match at the very beginning or not at all, so this tests a prefix;
    // the rest of the message may change freely.
    EXPECT_EQ(error.rfind(c.band_after, 0), 0u) << error;
  }
}

// Accepted values are put into one form: 70CM becomes 70cm, and 3.5830 loses its last zero and
// brings the band 80m. Band and frequency may both be given if they agree; 14.07 with 40m is
// refused, not corrected.
INSTANTIATE_TEST_SUITE_P(
    Values, AdifOptionTest,
    ::testing::Values(
        OptionCase{"Nothing", "", "", "", true, "", ""},
        OptionCase{"Band", "40m", "", "", true, "40m", ""},
        OptionCase{"BandInCapitals", "70CM", "", "", true, "70cm", ""},
        OptionCase{"FreqGivesBand", "", "3.5830", "", true, "80m", "3.583"},
        OptionCase{"BandAndFreqAgree", "20m", "14.0705", "", true, "20m", "14.0705"},
        OptionCase{"NoSuchBand", "11m", "", "", false, "--band 11m is no ADIF band", ""},
        OptionCase{"BandWithoutUnit", "20", "", "", false, "--band 20 is no ADIF band", ""},
        OptionCase{"FreqInNoBand", "", "15.5", "", false, "--freq 15.5 MHz lies in no", ""},
        OptionCase{"FreqWithComma", "", "14,07", "", false, "--freq 14,07 is no frequency", ""},
        OptionCase{"FreqWithUnit", "", "14.07MHz", "", false, "--freq 14.07MHz is no freq", ""},
        OptionCase{"FreqNegative", "", "-7.04", "", false, "--freq -7.04 is no frequency", ""},
        OptionCase{"FreqZero", "", "0", "", false, "--freq 0 is no frequency", ""},
        OptionCase{"BandAndFreqDisagree", "40m", "14.07", "", false,
                   "--freq 14.07 MHz lies in the 20m band, not in --band 40m", ""},
        OptionCase{"CallWithSlash", "", "", "dl1abc/p", true, "", ""},
        OptionCase{"CallWithBlank", "", "", "DL1 ABC", false, "--call DL1 ABC is no call", ""},
        OptionCase{"CallWithUmlaut", "", "", "D\x84", false, "--call D\x84 is no call", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// KOBA.INI as the program writes it, with this MyCall in its 38th line.
std::string Ini(const std::string& my_call, int lines = 39) {
  // The station's call is found by its place, not by a name, so the 37 values before it must stay
  // complete and in order.
  const std::vector<std::string> all = {
      "1", "9600", "8", "n", "1", "$3F8", "4", "$2F8", "3", "$3E8", "4", "$2E8", "3", "c", "n",
      "67", "5", "n", "2000", "10", "25", "10", " 3.2768000000E+04", "m", "500", "7", "14",
      "7", "79", "112", "48", "31", "13", "143", "NONE", "OFF", "ON", my_call, "User"};
  std::string text;
  // lines may be at most 39, the size of the list. With 30 the text ends before the call is
  // reached.
  for (int i = 0; i < lines; ++i) text += all[i] + "\r\n";
  return text + "\x1A";
}

struct IniCallCase {
  const char* name;
  // A string of its own, as the cases are built by Ini at run time.
  std::string ini;
  const char* call;
  bool warned;
};
void PrintTo(const IniCallCase& c, std::ostream* os) { *os << c.name; }

class StationCallTest : public ::testing::TestWithParam<IniCallCase> {};

// An empty result has two meanings, which the warning tells apart: nothing was set, which is
// silent, or what was set can't serve as a call, which is reported.
TEST_P(StationCallTest, FromMyCallUnlessBuiltIn) {
  std::string warning;
  EXPECT_EQ(kobacli::StationCallFromIni(GetParam().ini, warning), GetParam().call);
  EXPECT_EQ(!warning.empty(), GetParam().warned) << warning;
}

// Blanks around the call are cut, but the one inside "MY CALL" makes it no call and brings the
// warning. "Hello" counts as not set, so it gives neither a call nor a warning.
INSTANTIATE_TEST_SUITE_P(
    Ini, StationCallTest,
    ::testing::Values(IniCallCase{"Call", Ini("DK5XY"), "DK5XY", false},
                      IniCallCase{"SmallLettersAndSlash", Ini("dk5xy/m"), "DK5XY/M", false},
                      IniCallCase{"BlanksAround", Ini(" DK5XY  "), "DK5XY", false},
                      IniCallCase{"BuiltIn", Ini("Hello"), "", false},
                      IniCallCase{"Empty", Ini(""), "", false},
                      IniCallCase{"FileEndsBeforeIt", Ini("DK5XY", 30), "", false},
                      IniCallCase{"NoCall", Ini("MY CALL"), "", true},
                      IniCallCase{"NoIniAtAll", "", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
