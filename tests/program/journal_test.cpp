// The session journal: received and sent lines and link changes with their time stamps, each
// line in the file as soon as it ends, the rest at the ending; nothing at all when it is off.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "files/journal.h"
#include "host/test/keys.h"
#include "program/core_fixture.h"

namespace {

using coretest::CoreRun;
using testhost::RunResult;
namespace keys = testhost::keys;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return lines;
}

struct JournalRun {
  CoreRun run;
  std::string file;
  explicit JournalRun(bool on) {
    file = run.host.Path("session.jnl");
    koba::JournalName = on ? file : "";
    pc::DateTime start;
    start.year = 2026, start.month = 2, start.day = 3, start.hour = 9, start.minute = 5;
    run.host.SetStartTime(start);
    // A link from 13 s on; the station's text, the last line cut off by the ending.
    run.peer.status = [](uint64_t ms) {
      return ms >= 13000 ? coretest::kConnectedTraf : coretest::kStandbyIdle;
    };
    run.peer.SendAt(15000, "\x02GOOD MORNING\r\r\x02HOW AR\x08RE YOU\r");
    run.peer.SendAt(21000, "\x02" "BEFORE THE END");
    run.host.TypeAt(17000, "HELLO HANS\r");
    run.host.PressAt(24000, keys::Alt('x'));
    run.host.PressAt(24500, keys::Char('y'));
  }
  ~JournalRun() { koba::JournalName.clear(); }
};

TEST(Journal, LinesWithTimeStampsAndDirectionMarks) {
  JournalRun j(true);
  std::string at_20s;
  j.run.host.At(20000, [&] { at_20s = j.run.host.ReadFile("session.jnl").value_or(""); });
  RunResult r = j.run.Go();
  ASSERT_EQ(r.end, RunResult::End::kReturned) << r.Describe();

  const std::regex line(R"(2026-02-03T09:05:(\d\d)\+00:00 ([<>*]) (.*))");
  std::vector<std::string> got;
  for (const auto& l : Lines(j.run.host.ReadFile("session.jnl").value_or(""))) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l, m, line)) << l;
    got.push_back(m[2].str() + " " + m[3].str());
    if (m[3] == "GOOD MORNING") {
      EXPECT_EQ(m[1], "15") << "stamped when it came";
    }
    if (m[3] == "HELLO HANS") {
      EXPECT_EQ(m[1], "17");
    }
  }
  const std::vector<std::string> want = {
      "* PACTOR standby", "* PACTOR connected", "< GOOD MORNING", "< HOW ARE YOU",
      "> HELLO HANS",     "< BEFORE THE END\u2026[cut]",  // cut off by the ending
  };
  EXPECT_EQ(got, want) << j.run.host.ReadFile("session.jnl").value_or("");
  // Every line that had ended was in the file before the ending.
  EXPECT_EQ(Lines(at_20s).size(), 5u) << at_20s;
}

// The '*' lines of a journal run.
std::vector<std::string> LinkLines(const std::string& journal) {
  std::vector<std::string> out;
  for (const auto& l : Lines(journal))
    if (size_t mark = l.find(" * "); mark != std::string::npos) out.push_back(l.substr(mark + 3));
  return out;
}

struct RigCase {
  const char* name;
  uint64_t hz;       // the rig at the start
  uint64_t then_hz;  // tuned before the link; 0: the rig stops answering then
  std::vector<std::string> lines;
};

class JournalRig : public ::testing::TestWithParam<RigCase> {};

TEST_P(JournalRig, EveryLinkChangeCarriesTheRigsFrequency) {
  const RigCase& c = GetParam();
  JournalRun j(true);
  j.run.host.SetRigFrequency(c.hz);
  j.run.host.At(12500, [&] {
    if (c.then_hz)
      j.run.host.SetRigFrequency(c.then_hz);
    else
      j.run.host.SetRigAnswering(false);
  });
  RunResult r = j.run.Go();
  ASSERT_EQ(r.end, RunResult::End::kReturned) << r.Describe();
  EXPECT_EQ(LinkLines(j.run.host.ReadFile("session.jnl").value_or("")), c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Journal, JournalRig,
    ::testing::Values(
        RigCase{"Tuned", 14070000, 3573500,
                {"PACTOR standby, 14.070000 MHz", "PACTOR connected, 3.573500 MHz"}},
        RigCase{"StoppedAnswering", 7040000, 0,
                {"PACTOR standby, 7.040000 MHz",
                 "PACTOR connected, rig silent (last 7.040000 MHz)"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Journal, OffWritesNothing) {
  JournalRun j(false);
  RunResult r = j.run.Go();
  ASSERT_EQ(r.end, RunResult::End::kReturned) << r.Describe();
  EXPECT_FALSE(j.run.host.ReadFile("session.jnl").has_value());
}

// The journal's lines as mark and text, the stamps checked against the start's date.
std::vector<std::string> Entries(const std::string& file, std::vector<int>* seconds = nullptr) {
  const std::regex line(R"(2026-02-03T09:(\d\d):(\d\d)\+00:00 ([<>*]) (.*))");
  std::vector<std::string> got;
  for (const auto& l : Lines(file)) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(l, m, line)) << l;
    if (m.empty()) continue;
    got.push_back(m[3].str() + " " + m[4].str());
    if (seconds) seconds->push_back(std::stoi(m[1]) * 60 + std::stoi(m[2]));
  }
  return got;
}

void StartAt0905(CoreRun& run) {
  pc::DateTime start;
  start.year = 2026, start.month = 2, start.day = 3, start.hour = 9, start.minute = 5;
  run.host.SetStartTime(start);
}

// The file is UTF-8, with the characters the screen shows for code page 437 and control codes
// as their control pictures, so that grep, an editor and iconv read it.
TEST(Journal, Utf8AsTheScreenShowsCodePage437) {
  CoreRun run;
  const std::string file = run.host.Path("session.jnl");
  koba::JournalName = file;
  StartAt0905(run);
  run.peer.status = [](uint64_t ms) {
    return ms >= 13000 ? coretest::kConnectedTraf : coretest::kStandbyIdle;
  };
  run.peer.SendAt(15000, "\x02GR\x9A\xE1" "E AUS M\x81NCHEN \xC9\xCD\xBB \x7F \x9C" "5\r");
  run.host.TypeAt(17000, "SCH\x99N\t");
  run.host.PressAt(17500, keys::Char(0x07));  // Ctrl-G: sent, not shown
  run.host.TypeAt(18000, "\x84\r");
  run.host.PressAt(24000, keys::Alt('x'));
  run.host.PressAt(24500, keys::Char('y'));
  RunResult r = run.Go();
  koba::JournalName.clear();
  ASSERT_EQ(r.end, RunResult::End::kReturned) << r.Describe();
  const std::vector<std::string> want = {
      "* PACTOR standby", "* PACTOR connected",
      "< GR\u00DC\u00DFE AUS M\u00FCNCHEN \u2554\u2550\u2557 \u2302 \u00A3" "5",
      "> SCH\u00D6N\t\u2407\u00E4"};
  EXPECT_EQ(Entries(run.host.ReadFile("session.jnl").value_or("")), want);
}

// A line under way when the link state changes is written then, with its own time, and marked
// as cut; the text after the change is a line of its own.
TEST(Journal, ALineUnderWayIsCutWhenTheLinkStateChanges) {
  CoreRun run;
  koba::JournalName = run.host.Path("session.jnl");
  StartAt0905(run);
  run.peer.status = [](uint64_t ms) {
    return ms >= 13000 && ms < 20000 ? coretest::kConnectedTraf : coretest::kStandbyIdle;
  };
  run.peer.SendAt(15000, "\x02SEE YOU ON 20 MET");
  run.host.TypeAt(17000, "73 HA");
  run.peer.SendAt(22000, "\x02" "ERS\r");
  run.host.TypeAt(22500, "NS\r");
  run.host.PressAt(26000, keys::Alt('x'));
  run.host.PressAt(26500, keys::Char('y'));
  RunResult r = run.Go();
  koba::JournalName.clear();
  ASSERT_EQ(r.end, RunResult::End::kReturned) << r.Describe();
  std::vector<int> seconds;
  const std::vector<std::string> got =
      Entries(run.host.ReadFile("session.jnl").value_or(""), &seconds);
  const std::vector<std::string> want = {
      "* PACTOR standby", "* PACTOR connected",
      "< SEE YOU ON 20 MET\u2026[cut]", "> 73 HA\u2026[cut]", "* PACTOR standby",
      "< ERS", "> NS"};
  ASSERT_EQ(got, want);
  EXPECT_GE(seconds[2], 5 * 60 + 20) << "written at the change, not at the next line";
  EXPECT_LT(seconds[2], 5 * 60 + 22);
  EXPECT_EQ(seconds[3], seconds[2]);
}

// The device goes away with a line under way and comes back; the controller's first line after
// the new set-up is not glued to it.
TEST(Journal, ALineUnderWayIsCutWhenTheDeviceIsLost) {
  constexpr uint64_t kGoneMs = 16000, kBackMs = 20000;
  CoreRun run;
  koba::JournalName = run.host.Path("session.jnl");
  StartAt0905(run);
  run.peer.status = [](uint64_t ms) {
    return ms >= 13000 && ms < kGoneMs ? coretest::kConnectedTraf : coretest::kStandbyIdle;
  };
  run.peer.SendAt(15000, "\x02...CUT OFF IN THE MID");
  run.host.At(kGoneMs, [&] { run.host.GetLine(1)->SetAlive(false, "went away"); });
  run.host.At(kBackMs, [&] { run.host.GetLine(1)->SetAlive(true); });
  run.peer.status = [](uint64_t ms) {
    return (ms >= 13000 && ms < kGoneMs) || ms >= 30000 ? coretest::kConnectedTraf
                                                        : coretest::kStandbyIdle;
  };
  run.peer.SendAt(31000, "\x02*** CONNECTED TO OE3KLM\r");
  run.host.PressAt(34000, keys::Alt('x'));
  run.host.PressAt(34500, keys::Char('y'));
  RunResult r = run.Go();
  koba::JournalName.clear();
  ASSERT_EQ(r.end, RunResult::End::kReturned) << r.Describe();
  std::vector<int> seconds;
  const std::string file = run.host.ReadFile("session.jnl").value_or("");
  const std::vector<std::string> got = Entries(file, &seconds);
  const std::vector<std::string> want = {
      "* PACTOR standby", "* PACTOR connected", "< ...CUT OFF IN THE MID\u2026[cut]",
      "* COM1 lost: went away", "* PACTOR standby", "* PACTOR connected", "< *** CONNECTED TO OE3KLM",
      "* PACTOR connected to OE3KLM"};
  ASSERT_EQ(got, want) << file;
  EXPECT_GE(seconds[2], 5 * 60 + 16) << "written when the device was found gone";
  EXPECT_LT(seconds[2], 5 * 60 + 20) << "before it came back";
}

}  // namespace
