// koba --adif: logbook lines to ADIF records, read back by a small ADIF reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <map>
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
  Record header;
  std::vector<Record> records;
};
Adif ReadAdif(const std::string& text) {
  Adif adif;
  Record current;
  bool in_header = text.empty() || text[0] != '<';
  size_t at = 0;
  while ((at = text.find('<', at)) != std::string::npos) {
    size_t close = text.find('>', at);
    EXPECT_NE(close, std::string::npos) << "an unclosed tag";
    if (close == std::string::npos) break;
    std::string tag = text.substr(at + 1, close - at - 1);
    at = close + 1;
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
    size_t length = std::stoul(tag.substr(colon + 1));
    size_t start = at;
    for (size_t n = 0; n < length && at < text.size(); ++n) {
      ++at;
      while (at < text.size() && (static_cast<uint8_t>(text[at]) & 0xC0) == 0x80) ++at;
    }
    current[tag.substr(0, colon)] = text.substr(start, at - start);
  }
  return adif;
}

class AdifTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    saved_ = tz ? tz : "";
    had_ = tz != nullptr;
  }
  void TearDown() override {
    if (had_)
      setenv("TZ", saved_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  static void Zone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
  static Adif Export(const std::string& log, int& skipped, std::string& errors) {
    std::istringstream in(log);
    std::ostringstream out, err;
    skipped = kobacli::ExportAdif(in, out, err, "9.9");
    errors = err.str();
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
  Zone("UTC0");
  const std::string log =
      "DK5XY     P  03.02.2026  09:05...09:41  NICE QSO\r\n"   // the designed example
      "OH2BAD    A  03.02.2026  10:00...10:12  \r\n"           // no remark
      "W1AW      B  31.12.2026  23:50...00:20  NEW YEAR\r\n"   // over midnight and the year
      "DL1ABCDEF  P  01.03.2026  12:00...12:30  \r\n"           // 9 characters, written whole
      "DL1ABCDEFG  P  01.03.2026  12:00...12:30  A<B> \x84\x94\r\n"  // 10, '<' and CP437 umlauts
      "\x1A";
  int skipped = -1;
  std::string errors;
  Adif adif = Export(log, skipped, errors);
  EXPECT_EQ(skipped, 0);
  EXPECT_EQ(errors, "");
  EXPECT_EQ(adif.header["ADIF_VER"], "3.1.4");
  EXPECT_EQ(adif.header["PROGRAMID"], "koba");
  EXPECT_EQ(adif.header["PROGRAMVERSION"], "9.9");
  EXPECT_EQ(adif.header["CREATED_TIMESTAMP"].size(), 15u);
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
  };
  ASSERT_EQ(adif.records.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(adif.records[i], want[i]) << "record " << i;
}

TEST_F(AdifTest, LocalTimesConvertWithTheZoneOfTheirDate) {
  Zone("CET-1CEST,M3.5.0,M10.5.0/3");
  const std::string log =
      "DK5XY     P  15.01.2026  09:05...09:41  \r\n"   // winter: UTC+1
      "DK5XY     P  15.07.2026  09:05...09:41  \r\n"   // summer: UTC+2
      "DK5XY     P  01.01.2026  00:30...00:45  \r\n";  // the UTC date is the day before
  int skipped = -1;
  std::string errors;
  Adif adif = Export(log, skipped, errors);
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
      "DK5XY     P  03.02.2026  09:05DL1ABC    P  03.02.2026  10:00...10:30  \r\n"  // cut short
      "\r\n"                                                                        // empty
      "DK5XY     X  03.02.2026  09:05...09:41  \r\n"                                // no mode
      "DK5XY     P  31.02.2026  09:05...09:41  \r\n"                                // no date
      "DK5XY     P  03.02.2026  25:05...09:41  \r\n"                                // no time
      "DK5XY P  03.02.2026  09:05...09:41  \r\n"                                    // unpadded
      "OH2BAD    A  04.02.2026  10:00...10:12\n";  // an editor's LF and cut blanks: still a line
  int skipped = -1;
  std::string errors;
  Adif adif = Export(log, skipped, errors);
  EXPECT_EQ(skipped, 5);
  for (int line : {2, 4, 5, 6, 7})
    EXPECT_NE(errors.find("line " + std::to_string(line) + " "), std::string::npos) << errors;
  EXPECT_EQ(errors.find("line 3 "), std::string::npos) << "an empty line is no damage";
  ASSERT_EQ(adif.records.size(), 2u);
  EXPECT_EQ(adif.records[0]["COMMENT"], "OK");
  EXPECT_EQ(adif.records[1]["CALL"], "OH2BAD");
}

}  // namespace
