// The disk logbook KOBA.LOG on whole-program runs: the line of a connection, its remark, the
// endings and set-ups that complete a begun line, and a logbook that cannot be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "files/adif_log.h"
#include "files/logbook.h"
#include "files/viewer.h"
#include "link/receive_stream.h"
#include "ptcsim/virtual_peer.h"
#include "screen/line_input.h"
#include "host/test/keys.h"
#include "program/core_fixture.h"

namespace {

using coretest::CoreRun;
using testhost::RunResult;
using testhost::Visible;
namespace keys = testhost::keys;

constexpr uint64_t kMinute = 60'000;
constexpr uint64_t kSecond = 1000;

// A run that starts on 3 February 1996 at 09:04:00, so that virtual minute m is 09:04 + m,
// with connections announced by the controller and reported by its status byte.
struct LogRun : CoreRun {
  std::vector<std::pair<uint64_t, uint64_t>> links;  // [from, to) in ms

  explicit LogRun(bool disk_log = true) {
    host.SetStartTime(pc::DateTime{1996, 2, 3, 0, 9, 4, 0, 0});
    const char* value = disk_log ? "ON" : "OFF";
    host.At(coretest::kSetUpEndMs, [value] { koba::Settings.DiskLog = value; });
    peer.status = [this](uint64_t ms) {
      for (const auto& [from, to] : links)
        if (ms >= from && ms < to) return coretest::kConnectedTraf;
      return coretest::kStandbyIdle;
    };
  }
  void Connect(uint64_t from_ms, uint64_t to_ms, const std::string& call) {
    links.emplace_back(from_ms, to_ms);
    // After the first report of the link: a standby report flushes what follows it.
    peer.SendAt(from_ms + 1000, "\x02" "*** CONNECTED TO " + call + "\r");
  }
  void Remark(uint64_t at_ms, const std::string& text) {
    host.PressAt(at_ms, keys::Alt('i'));
    host.TypeAt(at_ms + 100, text + "\r");
  }
  std::string Log(const std::string& name = "KOBA.LOG") const {
    return Visible(host.ReadFile(name).value_or("(none)"));
  }
};

TEST(LogLine, CallIsCutAtTenAndPaddedToEight) {
  const std::pair<const char*, const char*> cases[] = {
      {"DL1AB", "DL1AB   "},
      {"DL1ABCDE", "DL1ABCDE"},
      {"DL1ABCDEF", "DL1ABCDEF"},
      {"DL1ABC/P/MM", "DL1ABC/P/M"},
      {"", "        "},
  };
  for (const auto& [call, field] : cases)
    EXPECT_EQ(koba::LogLineStart(call, 'A', "03.02.1996", "09:05"),
              std::string(field) + "  A  03.02.1996  09:05")
        << call;
}

struct RemarkCase {
  const char* name;
  std::vector<std::string> remarks;
  const char* line;  // as it ends up in KOBA.LOG
};
void PrintTo(const RemarkCase& c, std::ostream* os) { *os << c.name; }

class RemarkTest : public ::testing::TestWithParam<RemarkCase> {};

// 09:05 until 09:41 with a partner of five letters in PACTOR: the line of the designed example.
TEST_P(RemarkTest, ConnectionGivesOneLineWithTheLastRemark) {
  LogRun run;
  run.Connect(1 * kMinute, 37 * kMinute, "DL1AB");
  uint64_t at = 10 * kMinute;
  for (const auto& text : GetParam().remarks) run.Remark(at += kMinute, text);
  run.host.StopAt(38 * kMinute);
  RunResult r = run.Go();
  ASSERT_EQ(r.end, RunResult::End::kStopped) << r.Describe();
  EXPECT_EQ(run.Log(), GetParam().line);
  EXPECT_TRUE(koba::LogInfo.empty()) << "emptied with the completed line";
  EXPECT_FALSE(koba::LogLineBegun);
}

INSTANTIATE_TEST_SUITE_P(
    Remarks, RemarkTest,
    ::testing::Values(
        RemarkCase{"NiceQso", {"nice qso"}, "DL1AB     P  03.02.1996  09:05...09:41  NICE QSO<0D><0A>"},
        RemarkCase{"None", {}, "DL1AB     P  03.02.1996  09:05...09:41  <0D><0A>"},
        RemarkCase{"TheSecondOfTwo", {"first", "second"},
                   "DL1AB     P  03.02.1996  09:05...09:41  SECOND<0D><0A>"},
        RemarkCase{"EmptyKeepsTheFirst", {"first", ""},
                   "DL1AB     P  03.02.1996  09:05...09:41  FIRST<0D><0A>"},
        RemarkCase{"CutAt35", {std::string(40, 'x')},
                   "DL1AB     P  03.02.1996  09:05...09:41  XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX<0D><0A>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Logbook, LinesAreAppendedToTheFileWhateverTheCaseOfItsName) {
  LogRun run;
  run.host.WriteFile("koba.log", "OLD\r\n");
  run.Connect(1 * kMinute, 2 * kMinute, "DL1AB");
  run.Connect(3 * kMinute, 5 * kMinute, "PA0XYZABCD");
  run.host.StopAt(6 * kMinute);
  run.Go();
  EXPECT_EQ(run.Log("koba.log"),
            "OLD<0D><0A>"
            "DL1AB     P  03.02.1996  09:05...09:06  <0D><0A>"
            "PA0XYZABCD  P  03.02.1996  09:07...09:09  <0D><0A>");
  EXPECT_FALSE(run.host.ReadFile("KOBA.LOG").has_value()) << "no second logbook";
}

TEST(Logbook, DiskLogOffWritesNothingAndRefusesTheRemark) {
  LogRun run(false);
  run.Connect(1 * kMinute, 3 * kMinute, "DL1AB");
  run.host.PressAt(2 * kMinute, keys::Alt('i'));
  int& refused = run.messages["Only when connected and disklog ON"];
  run.host.StopAt(4 * kMinute);
  run.Go();
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(run.Log(), "(none)");
}

TEST(Logbook, RemarkOutsideAConnectionIsRefused) {
  LogRun run;
  run.host.PressAt(1 * kMinute, keys::Alt('i'));
  run.host.TypeAt(1 * kMinute + 100, "abc\r");
  int& refused = run.messages["Only when connected and disklog ON"];
  run.host.StopAt(2 * kMinute);
  run.Go();
  EXPECT_EQ(refused, 1);
  EXPECT_TRUE(koba::LogInfo.empty());
}

// A line begun when the program ends is completed with the time of the ending; a new
// controller set-up completes it before it starts, so that the next connection gets a line
// of its own.
struct EndingCase {
  const char* name;
  std::vector<pc::KeyEvent> keys;  // at 09:06:30, while the link is up
  bool ends;
};
void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class EndingTest : public ::testing::TestWithParam<EndingCase> {};

TEST_P(EndingTest, CompletesTheBegunLine) {
  LogRun run;
  run.Connect(1 * kMinute, 3 * kMinute, "DL1AB");
  run.Remark(2 * kMinute, "bye");
  uint64_t at = 2 * kMinute + kMinute / 2;
  for (const auto& key : GetParam().keys) run.host.PressAt(at += 100, key);
  run.Connect(4 * kMinute, 5 * kMinute, "DK2XY");
  run.host.StopAt(6 * kMinute);
  RunResult r = run.Go();
  const std::string first = "DL1AB     P  03.02.1996  09:05...09:06  BYE<0D><0A>";
  if (GetParam().ends) {
    ASSERT_NE(r.end, RunResult::End::kStopped) << r.Describe();
    EXPECT_EQ(run.Log(), first);
  } else {
    ASSERT_EQ(r.end, RunResult::End::kStopped) << r.Describe();
    EXPECT_EQ(run.Log(), first + "DK2XY     P  03.02.1996  09:08...09:09  <0D><0A>");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, EndingTest,
    ::testing::Values(EndingCase{"AltXYes", {keys::Alt('x'), keys::Char('y')}, true},
                      EndingCase{"QuickEnding", {keys::Alt('x'), keys::Alt('x')}, true},
                      EndingCase{"ShiftTab", {keys::kShiftTab}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Logbook, LogThatCannotBeOpenedIsToldOnceAConnectionAndNeverReplaced) {
  LogRun run;
  run.host.MakeDir("KOBA.LOG");  // exists, and cannot be opened as a file
  run.Connect(1 * kMinute, 3 * kMinute, "DL1AB");
  run.Connect(4 * kMinute, 5 * kMinute, "DK2XY");
  int& told = run.messages["Error: File: KOBA.LOG can not be written !!"];
  run.host.StopAt(6 * kMinute);
  RunResult r = run.Go();
  ASSERT_EQ(r.end, RunResult::End::kStopped) << r.Describe();
  EXPECT_EQ(told, 2);
  EXPECT_FALSE(koba::LogLineBegun);
  EXPECT_TRUE(std::filesystem::is_directory(run.host.Path("KOBA.LOG"))) << "never replaced";
}

// KOBA.ADI beside the logbook: one record for each completed line, times in UTC.
// A new file's header, made when the first record is written (its end in UTC).
std::string AdiHeader(const std::string& created) {
  return "koba logbook\r\n<ADIF_VER:5>3.1.4 <PROGRAMID:4>koba <PROGRAMVERSION:3>2.6 "
         "<CREATED_TIMESTAMP:15>" + created + "\r\n<EOH>\r\n";
}

struct AdiCase {
  const char* name;
  int utc_offset_minutes;  // the zone of the local clock, which starts at 09:04 on 3 February
  std::vector<std::pair<uint64_t, int64_t>> rig;  // from ms on, the rig on hz; -1: silent
  const char* remark;
  const char* created;  // the header's time
  const char* record;   // the connection 09:05 to 09:41 local time with DL1AB in PACTOR
};
void PrintTo(const AdiCase& c, std::ostream* os) { *os << c.name; }

class AdiRecordTest : public ::testing::TestWithParam<AdiCase> {};

TEST_P(AdiRecordTest, CompletedLineGivesOneRecordInUtc) {
  const AdiCase& c = GetParam();
  LogRun run;
  run.host.SetStartTime(pc::DateTime{1996, 2, 3, 0, 9, 4, 0, 0,
                                     static_cast<int16_t>(c.utc_offset_minutes)});
  for (const auto& [ms, hz] : c.rig) {
    auto tune = [&run, hz = hz] {
      if (hz < 0)
        run.host.SetRigAnswering(false);
      else
        run.host.SetRigFrequency(static_cast<uint64_t>(hz));
    };
    if (ms == 0)
      tune();
    else
      run.host.At(ms, tune);
  }
  run.Connect(1 * kMinute, 37 * kMinute, "DL1AB");
  if (*c.remark) run.Remark(11 * kMinute, c.remark);
  run.host.StopAt(38 * kMinute);
  RunResult r = run.Go();
  ASSERT_EQ(r.end, RunResult::End::kStopped) << r.Describe();
  EXPECT_EQ(run.host.ReadFile("KOBA.ADI").value_or("(none)"), AdiHeader(c.created) + c.record);
  EXPECT_EQ(run.Log(), std::string("DL1AB     P  03.02.1996  09:05...09:41  ") +
                           (*c.remark ? "NICE QSO" : "") + "<0D><0A>")
      << "KOBA.LOG keeps its own form and local times";
}

INSTANTIATE_TEST_SUITE_P(
    Adi, AdiRecordTest,
    ::testing::Values(
        AdiCase{"Twenty", 60, {{0, 14070000}}, "nice qso", "19960203 084101",
                "<CALL:5>DL1AB <QSO_DATE:8>19960203 <TIME_ON:4>0805 <QSO_DATE_OFF:8>19960203 "
                "<TIME_OFF:4>0841 <BAND:3>20m <FREQ:5>14.07 <MODE:3>PAC <COMMENT:8>NICE QSO "
                "<EOR>\r\n"},
        AdiCase{"NoRig", 0, {}, "", "19960203 094100",
                "<CALL:5>DL1AB <QSO_DATE:8>19960203 <TIME_ON:4>0905 <QSO_DATE_OFF:8>19960203 "
                "<TIME_OFF:4>0941 <MODE:3>PAC <EOR>\r\n"},
        AdiCase{"TunedAwayDuringTheQsoKeepsItsStart", -300,
                {{0, 3573500}, {20 * kMinute, 7040000}}, "", "19960203 144100",
                "<CALL:5>DL1AB <QSO_DATE:8>19960203 <TIME_ON:4>1405 <QSO_DATE_OFF:8>19960203 "
                "<TIME_OFF:4>1441 <BAND:3>80m <FREQ:6>3.5735 <MODE:3>PAC <EOR>\r\n"},
        AdiCase{"SilentAtTheStartHeardAtTheEnd", 0,
                {{0, 14070000}, {30 * kSecond, -1}, {20 * kMinute, 10140000}}, "", "19960203 094100",
                "<CALL:5>DL1AB <QSO_DATE:8>19960203 <TIME_ON:4>0905 <QSO_DATE_OFF:8>19960203 "
                "<TIME_OFF:4>0941 <BAND:3>30m <FREQ:5>10.14 <MODE:3>PAC <EOR>\r\n"},
        AdiCase{"SilentAtBothEnds", 0, {{0, 14070000}, {30 * kSecond, -1}}, "", "19960203 094100",
                "<CALL:5>DL1AB <QSO_DATE:8>19960203 <TIME_ON:4>0905 <QSO_DATE_OFF:8>19960203 "
                "<TIME_OFF:4>0941 <MODE:3>PAC <EOR>\r\n"},
        AdiCase{"EastOfGreenwichTheDayBefore", 600, {{0, 145000000}}, "", "19960202 234100",
                "<CALL:5>DL1AB <QSO_DATE:8>19960202 <TIME_ON:4>2305 <QSO_DATE_OFF:8>19960202 "
                "<TIME_OFF:4>2341 <BAND:2>2m <FREQ:3>145 <MODE:3>PAC <EOR>\r\n"},
        AdiCase{"OverMidnightUtc", 570, {{0, 14070000}}, "", "19960203 001100",
                "<CALL:5>DL1AB <QSO_DATE:8>19960202 <TIME_ON:4>2335 <QSO_DATE_OFF:8>19960203 "
                "<TIME_OFF:4>0011 <BAND:3>20m <FREQ:5>14.07 <MODE:3>PAC <EOR>\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Records follow one another in the file as the lines complete, each written whole when its
// line is; a file that is there (in any case of its name) is only appended to.
TEST(Adi, RecordsAreAppendedAsTheLinesComplete) {
  LogRun run;
  const std::string old = "koba logbook\r\n<EOH>\r\n<CALL:4>G3XY <MODE:3>PAC <EOR>\r\n";
  run.host.WriteFile("koba.adi", old);
  run.host.SetRigFrequency(14070000);
  run.Connect(1 * kMinute, 2 * kMinute, "DL1AB");
  run.Connect(3 * kMinute, 5 * kMinute, "OE3KLM");
  run.host.At(2 * kMinute + 30 * kSecond, [&] { run.host.SetRigFrequency(7040000); });
  std::string between;
  run.host.At(2 * kMinute + 40 * kSecond,
              [&] { between = run.host.ReadFile("koba.adi").value_or(""); });
  run.host.StopAt(6 * kMinute);
  RunResult r = run.Go();
  ASSERT_EQ(r.end, RunResult::End::kStopped) << r.Describe();
  const std::string first =
      "<CALL:5>DL1AB <QSO_DATE:8>19960203 <TIME_ON:4>0905 <QSO_DATE_OFF:8>19960203 "
      "<TIME_OFF:4>0906 <BAND:3>20m <FREQ:5>14.07 <MODE:3>PAC <EOR>\r\n";
  const std::string second =
      "<CALL:6>OE3KLM <QSO_DATE:8>19960203 <TIME_ON:4>0907 <QSO_DATE_OFF:8>19960203 "
      "<TIME_OFF:4>0909 <BAND:3>40m <FREQ:4>7.04 <MODE:3>PAC <EOR>\r\n";
  EXPECT_EQ(between, old + first);
  EXPECT_EQ(run.host.ReadFile("koba.adi").value_or(""), old + first + second);
  EXPECT_FALSE(run.host.ReadFile("KOBA.ADI").has_value()) << "no second file";
}

struct StationCase {
  const char* name;
  const char* my_call;  // MyCall of the settings
  const char* fields;   // what the record has after MODE
};
void PrintTo(const StationCase& c, std::ostream* os) { *os << c.name; }

class AdiStationTest : public ::testing::TestWithParam<StationCase> {};

TEST_P(AdiStationTest, TheOwnCallIsTheStationsUnlessItIsNoneYet) {
  LogRun run;
  const std::string my_call = GetParam().my_call;
  run.host.At(coretest::kSetUpEndMs, [my_call] { koba::Settings.MyCall = my_call; });
  run.Connect(1 * kMinute, 2 * kMinute, "DL1AB");
  run.host.StopAt(3 * kMinute);
  RunResult r = run.Go();
  ASSERT_EQ(r.end, RunResult::End::kStopped) << r.Describe();
  const std::string adi = run.host.ReadFile("KOBA.ADI").value_or("(none)");
  const size_t mode = adi.find("<MODE:3>PAC ");
  ASSERT_NE(mode, std::string::npos) << adi;
  EXPECT_EQ(adi.substr(mode + 12), std::string(GetParam().fields) + "<EOR>\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Adi, AdiStationTest,
    ::testing::Values(
        StationCase{"BuiltIn", "Hello", ""},
        StationCase{"InCapitals", " dl9xyz ", "<STATION_CALLSIGN:6>DL9XYZ <OPERATOR:6>DL9XYZ "},
        StationCase{"Portable", "DL9XYZ/P", "<STATION_CALLSIGN:8>DL9XYZ/P <OPERATOR:8>DL9XYZ/P "},
        StationCase{"NoCallSign", "Hans Meier", ""},
        StationCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A full disk: the record that does not fit whole is taken back, so that the file stays whole
// and the next record, once there is room, follows the last whole one.
TEST(Adi, ARecordThatDoesNotFitIsTakenBack) {
  LogRun run;
  const std::string old = "koba logbook\r\n<EOH>\r\n<CALL:4>G3XY <MODE:3>PAC <EOR>\r\n";
  run.host.WriteFile("KOBA.ADI", old);
  // Room for the logbook's line (30 bytes begun, 12 to complete it) and 50 bytes more.
  run.host.FillDiskAfter(92);
  run.Connect(1 * kMinute, 2 * kMinute, "DL1AB");
  int& told = run.messages["Error: File: KOBA.ADI can not be written !!"];
  std::string full;
  run.host.At(2 * kMinute + 30 * kSecond, [&] {
    full = run.host.ReadFile("KOBA.ADI").value_or("");
    run.host.FillDiskAfter(SIZE_MAX);
  });
  run.Connect(3 * kMinute, 4 * kMinute, "OE3KLM");
  run.host.StopAt(5 * kMinute);
  RunResult r = run.Go();
  ASSERT_EQ(r.end, RunResult::End::kStopped) << r.Describe();
  EXPECT_EQ(told, 1);
  EXPECT_EQ(full, old);
  EXPECT_EQ(run.host.ReadFile("KOBA.ADI").value_or(""),
            old + "<CALL:6>OE3KLM <QSO_DATE:8>19960203 <TIME_ON:4>0907 <QSO_DATE_OFF:8>19960203 "
                  "<TIME_OFF:4>0908 <MODE:3>PAC <EOR>\r\n");
  EXPECT_EQ(run.Log(), "DL1AB     P  03.02.1996  09:05...09:06  <0D><0A>"
                       "OE3KLM    P  03.02.1996  09:07...09:08  <0D><0A>");
}

TEST(Adi, ModesAsAdifNamesThem) {
  const pc::DateTime on{1996, 2, 3, 6, 9, 5, 0, 0}, off{1996, 2, 3, 6, 9, 41, 0, 0};
  EXPECT_EQ(koba::AdifConnection("DL1AB", 'P', on, off, 0, "").mode, "PAC");
  EXPECT_EQ(koba::AdifConnection("DL1AB", 'A', on, off, 0, "").mode, "TOR");
  EXPECT_EQ(koba::AdifConnection("DL1AB", 'B', on, off, 0, "").mode, "RTTY");
}

TEST(Adi, AnEndingWhileTheLinkIsUpGivesTheRecordItsTime) {
  LogRun run;
  run.host.SetRigFrequency(14070000);
  run.Connect(1 * kMinute, 9 * kMinute, "DL1AB");
  run.host.PressAt(3 * kMinute, keys::Alt('x'));
  run.host.PressAt(3 * kMinute + 100, keys::Char('y'));
  RunResult r = run.Go();
  ASSERT_EQ(r.end, RunResult::End::kReturned) << r.Describe();
  EXPECT_EQ(run.host.ReadFile("KOBA.ADI").value_or("(none)"),
            AdiHeader("19960203 090700") +
                "<CALL:5>DL1AB <QSO_DATE:8>19960203 <TIME_ON:4>0905 <QSO_DATE_OFF:8>19960203 "
                "<TIME_OFF:4>0907 <BAND:3>20m <FREQ:5>14.07 <MODE:3>PAC <EOR>\r\n");
}

TEST(Adi, NothingWithoutTheDiskLog) {
  LogRun run(false);
  run.host.SetRigFrequency(14070000);
  run.Connect(1 * kMinute, 2 * kMinute, "DL1AB");
  run.host.StopAt(3 * kMinute);
  run.Go();
  EXPECT_FALSE(run.host.ReadFile("KOBA.ADI").has_value());
}

TEST(Adi, AFileThatCannotBeWrittenIsToldAndTheLogbookKept) {
  LogRun run;
  run.host.MakeDir("KOBA.ADI");
  run.Connect(1 * kMinute, 2 * kMinute, "DL1AB");
  int& told = run.messages["Error: File: KOBA.ADI can not be written !!"];
  run.host.StopAt(3 * kMinute);
  RunResult r = run.Go();
  ASSERT_EQ(r.end, RunResult::End::kStopped) << r.Describe();
  EXPECT_EQ(told, 1);
  EXPECT_EQ(run.Log(), "DL1AB     P  03.02.1996  09:05...09:06  <0D><0A>") << "the logbook is kept";
  EXPECT_TRUE(std::filesystem::is_directory(run.host.Path("KOBA.ADI"))) << "never replaced";
}

// F2 ends a connection whose line could not be written (and empties the partner's call): the
// next connection tries KOBA.LOG again, tells its own failure, and once the file can be
// written again gets its line.
TEST(Logbook, EachConnectionAfterAFailedOneTriesAgain) {
  LogRun run;
  run.host.MakeDir("KOBA.LOG");
  run.Connect(1 * kMinute, 2 * kMinute, "DL1AB");
  run.host.PressAt(1 * kMinute + 30'000, keys::F(2));
  run.Connect(3 * kMinute, 4 * kMinute, "DK2XY");
  run.host.At(4 * kMinute + 30'000, [&] { std::filesystem::remove(run.host.Path("KOBA.LOG")); });
  run.Connect(5 * kMinute, 6 * kMinute, "G4RTZ");
  int& told = run.messages["Error: File: KOBA.LOG can not be written !!"];
  run.host.StopAt(7 * kMinute);
  RunResult r = run.Go();
  ASSERT_EQ(r.end, RunResult::End::kStopped) << r.Describe();
  EXPECT_EQ(told, 2);
  EXPECT_EQ(run.Log(), "G4RTZ     P  03.02.1996  09:09...09:10  <0D><0A>");
}

// A line that cannot be written whole, at its beginning or at its end, is told and leaves
// nothing of itself in KOBA.LOG: the next connection's line stands on a line of its own.
TEST(Logbook, ALineNotWrittenWholeIsToldAndLeavesNoPartBehind) {
  const struct {
    const char* name;
    uint64_t full_at_ms;  // from then on the disk takes 5 bytes more, until 2.5 minutes
  } cases[] = {{"at the beginning", 30'000}, {"at the end", 1 * kMinute + 30'000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogRun run;
    run.host.WriteFile("KOBA.LOG", "OLD\r\n");
    run.Connect(1 * kMinute, 2 * kMinute, "DL1AB");
    run.host.At(c.full_at_ms, [&] { run.host.FillDiskAfter(5); });
    run.host.At(2 * kMinute + 30'000, [&] { run.host.FillDiskAfter(SIZE_MAX); });
    run.Connect(3 * kMinute, 4 * kMinute, "DK2XY");
    int& told = run.messages["Error: File: KOBA.LOG can not be written !!"];
    run.host.StopAt(5 * kMinute);
    RunResult r = run.Go();
    ASSERT_EQ(r.end, RunResult::End::kStopped) << r.Describe();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(run.Log(), "OLD<0D><0A>DK2XY     P  03.02.1996  09:07...09:08  <0D><0A>");
    EXPECT_FALSE(koba::LogLineBegun);
  }
}

}  // namespace

namespace {

// The operator against the controller stand-in, step by step: each step waits for its
// condition, then acts; the run stops after the last.
struct Step {
  std::function<bool()> ready;
  std::function<void()> act;
};

struct StandInRun {
  testhost::TestHost host;
  ptcsim::VirtualPeer peer;
  std::vector<Step> steps;
  size_t step = 0;

  explicit StandInRun(const char* disk_log) {
    host.AttachPeer(1, peer);
    host.At(coretest::kSetUpEndMs, [disk_log] { koba::Settings.DiskLog = disk_log; });
  }
  bool Shows(const std::string& text) const {
    return host.ScreenText().find(text) != std::string::npos;
  }
  void Then(std::function<bool()> ready, std::function<void()> act) {
    steps.push_back({std::move(ready), std::move(act)});
  }
  // A call typed as a controller command in standby, and the disconnect ten seconds into the link.
  void Connection(const std::string& call) {
    Then([] { return koba::LinkState == 'S'; }, [this, call] { host.Type("\x1B" "C " + call + "\r"); });
    Then([] { return koba::LinkState == 'K'; }, [this] { host.TypeAt(host.NowMs() + 10000, "\x1B" "D\r"); });
    Then([] { return koba::LinkState == 'S'; }, [] {});
  }
  RunResult Run() {
    host.SetTimeLimit(30 * kMinute);
    uint64_t next_look = 0;
    host.StopWhen([this, next_look]() mutable {
      if (host.NowMs() < next_look) return false;
      next_look = host.NowMs() + 20;
      if (step < steps.size() && steps[step].ready()) steps[step++].act();
      return step == steps.size();
    });
    return host.Run([] { koba::ProgramRun(); });
  }
};

// After two connections the disk logbook holds their lines; Alt-L views it and finds in it.
TEST(StandIn, TwoConnectionsAreViewedAndFoundOnDisk) {
  StandInRun run("ON");
  run.Connection("DL1ABC");
  run.Connection("OE3KLM");
  bool both = false, found = false;
  run.Then([] { return true; }, [&] { run.host.Press(keys::Alt('l')); });
  run.Then([] { return koba::ViewerAtEnd; }, [&] {  // keys before it are thrown away
    both = run.host.Text(2, 2, 6) == "DL1ABC" && run.host.Text(2, 3, 6) == "OE3KLM";
    run.host.Press(keys::Alt('f'));
    run.host.Type("oe3\r");
  });
  run.Then([&] { return run.host.KeysWaiting() == 0 && koba::InputLine == "OE3"; }, [&] {
    found = run.host.Text(2, 2, 6) == "OE3KLM" && run.host.Text(2, 3, 6) == "      ";
    run.host.Press(keys::kEsc);
  });
  run.Then([] { return !koba::ViewerOpen; }, [] {});
  RunResult r = run.Run();
  ASSERT_EQ(r.end, RunResult::End::kStopped) << r.Describe() << " at step " << run.step;
  EXPECT_TRUE(both) << run.host.ScreenText();
  EXPECT_TRUE(found);
  std::string log = run.host.ReadFile("KOBA.LOG").value_or("");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << Visible(log);
}

// A controller that answers "log" with its logbook page, without echoing the command.
struct LogbookPeer : coretest::CorePeer {
  void Receive(uint8_t byte, uint64_t now_us, testhost::PeerLink& link) override {
    CorePeer::Receive(byte, now_us, link);
    if (got.size() >= 4 && got.compare(got.size() - 4, 4, "log\r") == 0)
      for (char c : std::string("PTC logbook\r  1  DL1ABC  PACTOR\r")) link.Send(static_cast<uint8_t>(c));
  }
};

// With DiskLog "OFF", Alt-L in PACTOR standby shows the controller's own logbook on a framed
// page until a key.
TEST(Logbook, DiskLogOffShowsTheControllersLogbook) {
  testhost::TestHost host;
  LogbookPeer peer;
  host.AttachPeer(1, peer);
  host.WriteFile("KOBA.INI", initest::IniText(initest::BuiltInLines()));  // the designed times
  host.At(coretest::kSetUpEndMs, [] { koba::Settings.DiskLog = "OFF"; });
  host.PressAt(12000, keys::Alt('l'));
  std::string page, row3;
  // The page ends half a second after the controller's last byte.
  host.At(13800, [&] {
    page = host.ScreenText();
    row3 = host.Text(1, 3, 20);
  });
  host.PressAt(14000, keys::kSpace);
  host.StopAt(15000);
  host.Run([] { koba::ProgramRun(); });
  EXPECT_EQ(row3, "\xBAPTC logbook        ") << "the first line whole\n" << page;
  EXPECT_NE(page.find("   1  DL1ABC  PACTOR"), std::string::npos);
  EXPECT_NE(page.find("Any key please"), std::string::npos);
  EXPECT_EQ(host.ScreenText().find("PTC logbook"), std::string::npos) << "the screen back";
  EXPECT_FALSE(host.ReadFile("KOBA.LOG").has_value());
}

struct LogbookRefusalCase {
  const char* name;
  uint8_t status;
  char mode;
  const char* message;
};
void PrintTo(const LogbookRefusalCase& c, std::ostream* os) { *os << c.name; }

class LogbookRefusalTest : public ::testing::TestWithParam<LogbookRefusalCase> {};

TEST_P(LogbookRefusalTest, ControllersLogbookOnlyInPactorStandby) {
  CoreRun run;
  const LogbookRefusalCase c = GetParam();
  run.peer.status = [c](uint64_t) { return c.status; };
  run.host.At(coretest::kSetUpEndMs, [c] {
    koba::Settings.DiskLog = "OFF";
    koba::OpMode = c.mode;  // as the mode commands leave it
  });
  run.host.PressAt(12000, keys::Alt('l'));
  int& told = run.messages[c.message];
  run.host.StopAt(15000);
  run.Go();
  EXPECT_EQ(told, 1);
  EXPECT_EQ(run.host.Sent().find("log\r"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    States, LogbookRefusalTest,
    ::testing::Values(
        LogbookRefusalCase{"AmtorStandby", coretest::kStandbyIdle, 'A', "Switch to Pactor first !"},
        LogbookRefusalCase{"Connected", coretest::kConnectedTraf, 'P', "Only when STAND BY !"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
