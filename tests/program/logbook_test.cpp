// The disk logbook KOBA.LOG on whole-program runs: the line of a connection, its remark, the
// endings and set-ups that complete a begun line, and a logbook that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "files/logbook.h"
#include "host/test/keys.h"
#include "program/core_fixture.h"

namespace {

using coretest::CoreRun;
using testhost::RunResult;
using testhost::Visible;
namespace keys = testhost::keys;

constexpr uint64_t kMinute = 60'000;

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
  bool refused = false;
  run.host.StopWhen([&] {
    refused |= run.host.RowText(25).find("Only when connected and disklog ON") != std::string::npos;
    return false;
  });
  run.host.StopAt(4 * kMinute);
  run.Go();
  EXPECT_TRUE(refused);
  EXPECT_EQ(run.Log(), "(none)");
}

TEST(Logbook, RemarkOutsideAConnectionIsRefused) {
  LogRun run;
  run.host.PressAt(1 * kMinute, keys::Alt('i'));
  run.host.TypeAt(1 * kMinute + 100, "abc\r");
  bool refused = false;
  run.host.StopWhen([&] {
    refused |= run.host.RowText(25).find("Only when connected and disklog ON") != std::string::npos;
    return false;
  });
  run.host.StopAt(2 * kMinute);
  run.Go();
  EXPECT_TRUE(refused);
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
  int told = 0;
  bool was = false;
  run.host.StopWhen([&] {
    bool now = run.host.RowText(25).find("Error: File: KOBA.LOG can not be written !!") !=
               std::string::npos;
    if (now && !was) ++told;
    was = now;
    return false;
  });
  run.host.StopAt(6 * kMinute);
  RunResult r = run.Go();
  ASSERT_EQ(r.end, RunResult::End::kStopped) << r.Describe();
  EXPECT_EQ(told, 2);
  EXPECT_FALSE(koba::LogLineBegun);
  EXPECT_TRUE(std::filesystem::is_directory(run.host.Path("KOBA.LOG"))) << "never replaced";
}

}  // namespace
