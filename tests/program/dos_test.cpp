// The DOS shell (Alt-O) and the external editor (Alt-A), as whole-program runs on the test host:
// what the child is given, the screen afterwards, and what the controller sent meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "host/test/keys.h"
#include "link/serial_port.h"
#include "program/core_fixture.h"
#include "screen/status_line.h"
#include "screen/text_windows.h"
#include "screen/video.h"

namespace {

using coretest::CoreRun;
using testhost::ChildRun;
namespace keys = testhost::keys;

constexpr uint64_t kReadyMs = 12000;  // set up, first status report in
constexpr uint64_t kKeyMs = kReadyMs + 1000;
const std::string kComSpec = "C:\\COMMAND.COM";

// Every cell of the screen and the cursor.
struct Snapshot {
  std::string chars, attrs;
  int col = 0, row = 0;
  bool operator==(const Snapshot&) const = default;
};
Snapshot Take(const testhost::TestHost& host) {
  Snapshot s;
  for (int r = 1; r <= host.Rows(); ++r)
    for (int c = 1; c <= 80; ++c) {
      s.chars += static_cast<char>(host.Char(c, r));
      s.attrs += static_cast<char>(host.Attr(c, r));
    }
  s.col = host.CursorCol();
  s.row = host.CursorRow();
  return s;
}

// What the screen and the attribute were while the child ran.
struct DuringChild {
  std::string row1, rest;
  uint8_t row1_attr = 0, attr = 0;
};

struct DosRun : CoreRun {
  DuringChild during;
  Snapshot before;

  // The run stops at the first wait after the child's return (child_ms of virtual time).
  DosRun(bool start_fails, unsigned child_ms) {
    host.SetEnv("ComSpec", kComSpec);
    host.SetChildStartFails(start_fails);
    host.SetChildResult(0, child_ms);
    host.TypeAt(kReadyMs, "abc");
    host.At(kKeyMs - 10, [this] { before = Take(host); });
    host.OnChild([this](const ChildRun&) {
      during.row1 = host.RowText(1);
      during.row1_attr = host.Attr(1, 1);
      for (int r = 2; r <= host.Rows(); ++r) during.rest += host.RowText(r);
      during.attr = koba::CurrentAttr;
      return 0;
    });
    host.StopWhen([this, child_ms] {
      return !host.Children().empty() && host.NowMs() >= host.Children()[0].start_ms + child_ms;
    });
    host.SetTimeLimit(kKeyMs + child_ms + 1000);
  }
};

const std::string kBanner =
    std::string(18, ' ') + "DOS shell Back to the program with EXIT" + std::string(23, ' ');

class DosShellTest : public ::testing::TestWithParam<bool> {};  // the interpreter cannot start

TEST_P(DosShellTest, HandsTheScreenToTheInterpreterAndRestoresItExactly) {
  const bool start_fails = GetParam();
  DosRun run(start_fails, 3000);
  run.host.PressAt(kKeyMs, keys::Alt('o'));
  run.Go();
  ASSERT_EQ(run.host.Children().size(), 1u);
  EXPECT_EQ(run.host.Children()[0].program, kComSpec);
  EXPECT_EQ(run.host.Children()[0].tail, "") << "an interactive shell";
  if (!start_fails) {
    EXPECT_EQ(run.during.row1, kBanner);
    EXPECT_EQ(run.during.row1_attr, koba::WindowAttr);
    EXPECT_EQ(run.during.rest, std::string(80 * 24, ' ')) << "the rest of the screen cleared";
    EXPECT_EQ(run.during.attr, 7);
  }
  ASSERT_EQ(run.host.Text(2, 19, 3), "abc");
  Snapshot after = Take(run.host);
  EXPECT_EQ(after.chars, run.before.chars);
  EXPECT_EQ(after.attrs, run.before.attrs);
  EXPECT_EQ(after.col, run.before.col);
  EXPECT_EQ(after.row, run.before.row);
  EXPECT_EQ(koba::LastRow, 25);
}

INSTANTIATE_TEST_SUITE_P(Start, DosShellTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Fails" : "Runs"; });

struct EditorCase {
  const char* name;
  const char* path;
  bool runs;
};
void PrintTo(const EditorCase& c, std::ostream* os) { *os << c.name; }

class EditorPathTest : public ::testing::TestWithParam<EditorCase> {};

TEST_P(EditorPathTest, RunsUnlessThePathIsEmptyOrBeginsWithACapitalN) {
  const EditorCase& c = GetParam();
  DosRun run(false, 0);
  run.host.At(kKeyMs - 20, [&c] {
    koba::Settings.EditorPath = c.path;
    koba::Settings.EditorCommand = std::string("/c ") + c.path;
  });
  run.host.PressAt(kKeyMs, keys::Alt('a'));
  if (!c.runs) run.host.StopAt(kKeyMs + 500);
  run.Go();
  if (!c.runs) {
    EXPECT_TRUE(run.host.Children().empty());
    EXPECT_EQ(Take(run.host), run.before) << "not even a screen change";
    return;
  }
  ASSERT_EQ(run.host.Children().size(), 1u);
  EXPECT_EQ(run.host.Children()[0].program, kComSpec);
  EXPECT_EQ(run.host.Children()[0].tail, std::string("/c ") + c.path) << "EditorCommand as it is";
  EXPECT_EQ(run.during.row1 + run.during.rest, std::string(80 * 25, ' ')) << "no banner";
  EXPECT_EQ(run.during.attr, 7);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, EditorPathTest,
    ::testing::Values(EditorCase{"None", "NONE", false}, EditorCase{"Empty", "", false},
                      EditorCase{"CapitalN", "Notepad", false}, EditorCase{"Nano", "nano", true},
                      EditorCase{"NvimWithArguments", "nvim -u NORC", true},
                      EditorCase{"DosPath", "C:\\DOS\\EDIT.COM", true}),
    [](const auto& info) { return std::string(info.param.name); });

class EditorScreenTest : public ::testing::TestWithParam<bool> {};  // the interpreter cannot start

TEST_P(EditorScreenTest, TheMainScreenIsBuiltAnewWithEmptyWindows) {
  DosRun run(GetParam(), 2000);
  run.peer.SendAt(kReadyMs, "\x02received before\r");
  run.host.At(kKeyMs - 20, [] {
    koba::Settings.EditorPath = "nano";
    koba::Settings.EditorCommand = "/c nano";
  });
  run.host.PressAt(kKeyMs, keys::Alt('a'));
  run.Go();
  ASSERT_EQ(run.host.Children().size(), 1u);
  ASSERT_NE(run.before.chars.find("received before"), std::string::npos);
  ASSERT_NE(run.before.chars.find("abc"), std::string::npos);
  const std::string screen = run.host.ScreenText();
  EXPECT_EQ(screen.find("received before"), std::string::npos);
  EXPECT_EQ(screen.find("abc"), std::string::npos);
  EXPECT_EQ(run.host.Text(7, 1, 12), " 01.01.1996 ");
  EXPECT_EQ(run.host.Text(22, 1, 7), " 12:00 ");
  EXPECT_EQ(run.host.Text(35, 1, 9), " Receive ");
  EXPECT_EQ(run.host.Text(30, 18, 21), " Commands & Transmit ");
  EXPECT_EQ(run.host.Char(1, 1), 0xC9);
  EXPECT_EQ(run.host.Char(80, 24), 0xBC);
  EXPECT_EQ(run.host.Char(67, 18), 0x19) << "the word-wrap marks drawn again";
  EXPECT_EQ(run.host.Char(67, 24), 0x18);
  EXPECT_EQ(run.host.CursorCol(), 2);
  EXPECT_EQ(run.host.CursorRow(), 19);
}

INSTANTIATE_TEST_SUITE_P(Start, EditorScreenTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Fails" : "Runs"; });

// A controller that sends a long text from a given time at line rate, one byte after the
// other, and holds it (after the byte or two already under way) while our XOFF is in force.
class FloodPeer : public coretest::CorePeer {
 public:
  std::string text;
  uint64_t from_us = 0;
  size_t sent = 0;
  size_t most_after_xoff = 0;

  void Receive(uint8_t byte, uint64_t now_us, testhost::PeerLink& link) override {
    if (byte == koba::XOFF && !held_) {  // a repeated XOFF does not let more go
      held_ = true;
      after_xoff_ = 0;
    }
    if (byte == koba::XON) held_ = false;
    CorePeer::Receive(byte, now_us, link);
  }
  void Advance(uint64_t now_us, testhost::PeerLink& link) override {
    CorePeer::Advance(now_us, link);
    last_us_ = now_us;
    if (now_us < from_us || sent == text.size() || link.InFlight() > 0) return;
    if (held_ && after_xoff_ >= kUnderWay) return;
    link.Send(static_cast<uint8_t>(text[sent++]));
    if (held_) most_after_xoff = std::max(most_after_xoff, ++after_xoff_);
  }
  uint64_t NextEventUs() const override {
    uint64_t own = sent == text.size() || (held_ && after_xoff_ >= kUnderWay)
                       ? kNever
                       : std::max(from_us, last_us_ + 500);
    return std::min(own, CorePeer::NextEventUs());
  }

 private:
  static constexpr size_t kUnderWay = 2;
  bool held_ = false;
  size_t after_xoff_ = 0;
  uint64_t last_us_ = 0;
};

std::string NumberedLine(int n) {
  char line[40];
  std::snprintf(line, sizeof line, "LINE %03d the quick brown fox\r", n);
  return line;
}

TEST(DosShell, TextReceivedMeanwhileIsShownAfterwardsNoneLostHoweverLongTheChildRuns) {
  // 250 lines of 29 bytes: more than half again what the receive ring holds, all sent while the
  // shell runs unless the flow control holds the controller.
  constexpr int kLines = 250;
  FloodPeer flood;
  flood.text = "\x02";
  for (int n = 1; n <= kLines; ++n) flood.text += NumberedLine(n);
  ASSERT_GT(flood.text.size(), koba::ReceiveRingSize * 3 / 2);
  flood.from_us = (kKeyMs + 500) * 1000;
  CoreRun run;
  run.host.AttachPeer(1, flood);
  run.host.SetEnv("ComSpec", kComSpec);
  constexpr unsigned kChildMs = 30000;
  run.host.SetChildResult(0, kChildMs);
  run.host.PressAt(kKeyMs, keys::Alt('o'));
  run.host.SetTimeLimit(kKeyMs + 400000);
  // Once the whole text is out and the ring read empty, a second more for the last bytes.
  uint64_t drained_ms = 0;
  run.host.StopWhen([&] {
    if (!drained_ms && flood.sent == flood.text.size() && koba::ReceiveRing.count == 0)
      drained_ms = run.host.NowMs();
    return drained_ms && run.host.NowMs() >= drained_ms + 1000;
  });
  run.Go();
  ASSERT_EQ(flood.sent, flood.text.size()) << "the controller was never let go on";
  const uint64_t child_end_ms = run.host.Children().at(0).start_ms + kChildMs;
  auto xoff = run.host.SentAtMs(std::string(1, koba::XOFF), 1, kKeyMs);
  ASSERT_TRUE(xoff.has_value());
  EXPECT_LT(*xoff, child_end_ms) << "the ring filled while the shell ran and held the controller";
  EXPECT_LE(flood.most_after_xoff, 2u);
  // The receive window's rows 2-16 hold the last 15 lines, in order, complete.
  for (int row = 2; row <= 16; ++row) {
    std::string want = NumberedLine(kLines - 16 + row);
    want.pop_back();
    EXPECT_EQ(run.host.Text(2, row, static_cast<int>(want.size())), want) << "row " << row;
  }
}

}  // namespace
