// What a restart of the controller set-up puts back and sends: the whole ResetSession table
// after a changed state, the reset sequence of ResetController for each link state, and the
// " QRX " notice in the clock's place while the set-up runs.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/main_loop.h"
#include "core/startup.h"
#include "files/logbook.h"
#include "files/receive_file.h"
#include "files/viewer.h"
#include "link/command_channel.h"
#include "link/receive_stream.h"
#include "operation/call_list.h"
#include "operation/calling.h"
#include "operation/mode_commands.h"
#include "host/test/keys.h"
#include "program/core_fixture.h"
#include "screen/status_line.h"
#include "screen/text_windows.h"
#include "screen/video.h"

namespace {

using coretest::CoreRun;
using testhost::Visible;

// Virtual time in milliseconds by which the set-up counts as over: ToStandby asserts standby
// there, and the QRX test expects the clock to be drawn by then.
constexpr uint64_t kReadyMs = 12000;

// Runs the program to standby and stops it there; the pc stays attached, so the program's
// procedures can be called as a restart calls them.
void ToStandby(CoreRun& run, uint64_t then_ms) {
  run.host.StopAt(kReadyMs);
  run.Go();
  // A failed ASSERT returns from this helper only; the calling test is marked as failed but goes
  // on.
  ASSERT_EQ(koba::LinkState, 'S');
  // Moves the stop on from kReadyMs, so that procedures called directly afterwards have virtual
  // time left to run in.
  run.host.StopAt(then_ms);
}

// One row of the table: change stores a value other than the reset one, and reset tells whether
// the field holds its reset value.
struct Field {
  const char* name;
  std::function<void()> change;
  std::function<bool()> reset;  // holds its ResetSession value
};

TEST(ResetSession, PutsBackEveryFieldOfTheTableAfterAChangedState) {
  CoreRun run;
  ToStandby(run, kReadyMs + 60000);
  using namespace koba;
  // The lambdas need no capture because they work on the program's globals. A changed value must
  // differ from the reset value, which is not always zero: PollCounter goes from 7 to 100,
  // FlushPause from 40 to 170.
  const std::vector<Field> fields = {
      {"PendingKeys", [] { PushPendingKey('x'); }, [] { return PendingKeys.count == 0; }},
      {"WordBuffer", [] { WordBuffer.count = 3; }, [] { return WordBuffer.count == 0; }},
      {"PollCounter", [] { PollCounter = 7; }, [] { return PollCounter == 100; }},
      {"StatusBits", [] { StatusBits = "00100011"; }, [] { return StatusBits == "00"; }},
      {"RttyBaud", [] { RttyBaud = 50; }, [] { return RttyBaud == 45; }},
      {"DumbTerminal", [] { DumbTerminal = true; }, [] { return !DumbTerminal; }},
      {"LineFeedDue", [] { LineFeedDue = true; }, [] { return !LineFeedDue; }},
      {"FileSending", [] { FileSending = true; }, [] { return !FileSending; }},
      {"ViewerOpen", [] { ViewerOpen = true; }, [] { return !ViewerOpen; }},
      {"KeyBarShown", [] { KeyBarShown = true; }, [] { return !KeyBarShown; }},
      {"PtcReady", [] { PtcReady = true; }, [] { return !PtcReady; }},
      {"WordOut", [] { WordOut = true; }, [] { return !WordOut; }},
      {"Transmitting", [] { Transmitting = true; }, [] { return !Transmitting; }},
      {"PactorHelpSaved", [] { PactorHelpSaved = true; }, [] { return !PactorHelpSaved; }},
      {"AmtorHelpSaved", [] { AmtorHelpSaved = true; }, [] { return !AmtorHelpSaved; }},
      {"TempAmtor", [] { TempAmtor = true; }, [] { return !TempAmtor; }},
      {"Unproto200", [] { Unproto200 = true; }, [] { return !Unproto200; }},
      {"CallListPresent", [] { CallListPresent = true; }, [] { return !CallListPresent; }},
      {"LogLineBegun", [] { LogLineBegun = true; }, [] { return !LogLineBegun; }},
      {"UpperCaseAmtor", [] { UpperCaseAmtor = true; }, [] { return !UpperCaseAmtor; }},
      {"KeyScan", [] { KeyScan = 0x3B; }, [] { return KeyScan == 0; }},
      {"KeyChar", [] { KeyChar = 'k'; }, [] { return KeyChar == 0; }},
      {"OpMode", [] { OpMode = 'A'; }, [] { return OpMode == 'P'; }},
      {"LinkState", [] { LinkState = 'K'; }, [] { return LinkState == ' '; }},
      {"LastClockText", [] { LastClockText = "12:34"; }, [] { return LastClockText.empty(); }},
      {"PartnerCall", [] { PartnerCall = "DL1ABC"; }, [] { return PartnerCall.empty(); }},
      {"LastCall", [] { LastCall = "DK0XY"; }, [] { return LastCall.empty(); }},
      {"StandbyMode", [] { StandbyMode = 'A'; }, [] { return StandbyMode == 'P'; }},
      {"LogInfo", [] { LogInfo = "contest"; }, [] { return LogInfo.empty(); }},
      {"FlushPause", [] { FlushPause = 40; }, [] { return FlushPause == 170; }},
  };
  // Without this check a change that happens to store the reset value would let the second loop
  // pass without proving anything.
  for (const Field& f : fields) {
    f.change();
    EXPECT_FALSE(f.reset()) << f.name << ": the change did not change it";
  }
  // A single call has to put back the whole table, with all fields changed at the same time.
  ResetSession();
  for (const Field& f : fields) EXPECT_TRUE(f.reset()) << f.name;
}

// An open receive file stays open through every new set-up and records what comes after it.
struct NewSetUpCase {
  // Also becomes the suffix of the test's name, so it must be unique and made of characters
  // GoogleTest accepts there.
  const char* name;
  std::function<void(CoreRun&, uint64_t)> start;  // starts the set-up at the given ms
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const NewSetUpCase& c, std::ostream* os) { *os << c.name; }

class ReceiveFileAcrossSetUpTest : public ::testing::TestWithParam<NewSetUpCase> {};

TEST_P(ReceiveFileAcrossSetUpTest, StaysOpenAndRecordsWhatComesAfter) {
  CoreRun run;
  run.host.PressAt(kReadyMs, testhost::keys::Alt('f'));
  run.host.TypeAt(kReadyMs + 100, "RX.TXT\r");
  // The literal is split after \x02 because a hex escape takes every hex digit that follows: the
  // B, E and F of BEFORE would otherwise become part of it. AFTER below is split for the same
  // reason.
  run.peer.SendAt(16000, "\x02" "BEFORE\r");
  GetParam().start(run, 18000);
  // Comes 14 seconds after the start of the new set-up; in the DeviceBack case, where the line
  // returns at 21000, 11 seconds remain.
  run.peer.SendAt(32000, "\x02" "AFTER\r");
  std::string status;
  run.host.At(33900, [&] { status = run.host.RowText(25); });
  run.host.StopAt(34000);
  run.Go();
  // The start-up accounts for one reset, so a second one shows that the key or the returning line
  // really began a new set-up.
  EXPECT_GE(run.peer.resets, 2u) << "the controller was set up again";
  EXPECT_TRUE(koba::ReceiveFileIsOpen);
  EXPECT_NE(status.find("Receive file OPEN"), std::string::npos) << status;
  // A missing file reads as empty, so the searches below fail with a message.
  const std::string file = run.host.ReadFile("RX.TXT").value_or("");
  const size_t before = file.find("BEFORE"), after = file.find("AFTER");
  EXPECT_NE(before, std::string::npos) << Visible(file);
  EXPECT_NE(after, std::string::npos) << Visible(file);
  // Means something only together with the two checks above: npos is the largest size_t, so a
  // missing AFTER would still compare as later.
  EXPECT_LT(before, after);
}

INSTANTIATE_TEST_SUITE_P(
    SetUps, ReceiveFileAcrossSetUpTest,
    ::testing::Values(
        NewSetUpCase{"ShiftTab",
                     [](CoreRun& run, uint64_t ms) { run.host.PressAt(ms, testhost::keys::kShiftTab); }},
        NewSetUpCase{"AltC",
                     [](CoreRun& run, uint64_t ms) {
                       run.host.PressAt(ms, testhost::keys::Alt('c'));
                       run.host.PressAt(ms + 500, testhost::keys::kEsc);
                     }},
        NewSetUpCase{"DeviceBack",
                     [](CoreRun& run, uint64_t ms) {
                       // Capturing run by reference is fine although the action runs after this
                       // lambda has returned: the CoreRun belongs to the test body and outlives
                       // Go.
                       run.host.At(ms, [&run] { run.host.GetLine(1)->SetAlive(false); });
                       run.host.At(ms + 3000, [&run] { run.host.GetLine(1)->SetAlive(true); });
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// The expected bytes are in the form Visible gives them, control bytes as hex in angle brackets:
// <1B> is Esc, <0D> is CR.
struct ControllerResetCase {
  char link_state;
  const char* sent;
};

TEST(ResetController, DisconnectsFirstInEveryStateButStandby) {
  const ControllerResetCase cases[] = {
      {'S', "<1B>PT<0D><1B>reset<0D>"},
      {' ', "<1B>DD<0D><1B>PT<0D><1B>reset<0D>"},
      {'C', "<1B>DD<0D><1B>PT<0D><1B>reset<0D>"},
      {'K', "<1B>DD<0D><1B>PT<0D><1B>reset<0D>"},
      {'L', "<1B>DD<0D><1B>PT<0D><1B>reset<0D>"},
      {'U', "<1B>DD<0D><1B>PT<0D><1B>reset<0D>"},
  };
  for (const auto& c : cases) {
    // A fresh run for each state, so that nothing left by one reset affects the next.
    CoreRun run;
    ToStandby(run, kReadyMs + 10000);
    // Drops the traffic of the start-up, which would otherwise stand before the reset sequence in
    // the log.
    run.host.ClearWire();
    koba::LinkState = c.link_state;
    koba::ResetController();
    std::string sent;
    // The log holds both directions; only bytes going to the controller belong to the sequence.
    for (const auto& w : run.host.Wire())
      if (w.dir == testhost::WireByte::Dir::kToPeer) sent += static_cast<char>(w.byte);
    EXPECT_EQ(Visible(sent), c.sent) << "LinkState '" << c.link_state << "'";
  }
}

// From the start of the set-up until the main loop draws the clock, " QRX " blinks in its place.
TEST(SetUp, QrxStandsInTheClocksPlaceUntilTheMainLoop) {
  CoreRun run;
  std::string during, after;
  uint8_t attr = 0;
  // Taken four seconds before kReadyMs, while the set-up is still running.
  run.host.At(8000, [&] {
    during = run.host.Text(22, 1, 5);
    attr = run.host.Attr(22, 1);
  });
  run.host.At(kReadyMs, [&] { after = run.host.Text(22, 1, 7); });
  // Stops a little after kReadyMs so that the look scheduled for that moment still takes place.
  run.host.StopAt(kReadyMs + 100);
  run.Go();
  EXPECT_EQ(during, " QRX ");
  EXPECT_EQ(attr, static_cast<uint8_t>(koba::BlinkAttr));
  EXPECT_EQ(after, " 12:00 ") << "the clock has taken its place";
}

}  // namespace
