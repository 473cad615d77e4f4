// Start-up, the controller set-up and the ways out, as whole-program runs on the test host.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/main_loop.h"
#include "core/startup.h"
#include "host/test/keys.h"
#include "link/receive_stream.h"
#include "link/serial_port.h"
#include "pc/bus.h"
#include "pc/console.h"
#include "program/core_fixture.h"

namespace {

using coretest::CoreRun;
using coretest::SentByte;
using testhost::RunResult;
using testhost::Visible;
namespace keys = testhost::keys;

// The paced texts of the set-up with the pause that follows each, from the design: every
// character costs 20 ms (CR 35 ms), a flush 170 + 10 ms, "reset" 500 ms and the readiness
// check 1000 ms, the own-call commands a 170 ms pause. Before them a status request asks
// whether the controller is still in a link; a controller in standby answers it within the
// 20 ms that the request takes.
std::vector<SentByte> ExpectedSetUp(uint64_t start_ms) {
  struct Step {
    std::string text;
    uint64_t pause_ms;
  };
  const std::vector<Step> steps = {
      {"\x1E", 0},
      {"\x1B", 0},        {"PT\r", 180},         {"Term 3\r", 180},     {"reset\r", 1500},
      {"Myc Hello\r", 170}, {"AM\r", 180},        {"Myc Hello\r", 170},  {"\x1B", 0},
      {"lin 130", 0},     {"\r", 180},           {"\x1BPT\r", 680},     {"\x1E", 0},
  };
  std::vector<SentByte> out;
  uint64_t t = start_ms * 1000;
  for (const auto& s : steps) {
    for (char c : s.text) {
      out.push_back(SentByte{t, static_cast<uint8_t>(c)});
      t += (c == '\r' ? 35 : 20) * 1000;
    }
    t += s.pause_ms * 1000;
  }
  return out;
}

std::string Describe(const std::vector<SentByte>& bytes) {
  std::string s;
  for (const auto& b : bytes)
    s += std::to_string(b.us / 1000) + "." + std::to_string(b.us % 1000 / 100) + ":" +
         Visible(std::string(1, static_cast<char>(b.byte))) + " ";
  return s;
}

TEST(SetUp, WholeSequenceOnTheWireByteByByteWithItsPauses) {
  CoreRun run;
  run.host.StopAt(coretest::kSetUpEndMs + 1);
  RunResult r = run.Go();
  ASSERT_EQ(r.end, RunResult::End::kStopped) << r.Describe();

  std::vector<SentByte> expected = ExpectedSetUp(6000);  // after the title's 3 x 2000 ms
  std::vector<SentByte> sent = run.SentFrom(0);
  EXPECT_EQ(Describe(sent), Describe(expected));
  EXPECT_TRUE(koba::PtcReady);
  EXPECT_EQ(koba::OpMode, 'P');
  EXPECT_NE(run.host.ScreenText().find("PTC-II Pactor v.2.1"), std::string::npos)
      << "the controller's answer to reset is shown in the receive window";
  // The line stays 9600 8N1 as the settings give it.
  const pc::LineParams& line = run.host.GetLine(1)->Params();
  EXPECT_EQ(line, (pc::LineParams{9600, 8, 'N', 1}));
}

// An own call too long for the controller's "Myc" command is cut to the 8 characters it takes:
// the command keeps its CR, and the commands after it stay as they are.
TEST(SetUp, ALongOwnCallLeavesEveryCommandWhole) {
  CoreRun run;
  run.host.WriteFile("KOBA.INI", initest::IniWith(38, std::string(252, 'K')));
  run.host.StopAt(coretest::kSetUpEndMs + 30000);
  run.Go();
  const std::string sent = Visible(run.SentTextFrom(0, true));
  EXPECT_NE(sent.find("reset<0D>Myc KKKKKKKK<0D>AM<0D>Myc KKKKKKKK<0D><1B>lin 130<0D><1B>PT<0D>"),
            std::string::npos)
      << sent;
}

// Before the set-up sends any text, the controller's status tells whether it is still in a
// link (or calling, or sending), where the set-up's commands without an ESC would go out over
// the air: then the first try begins with the hard disconnect. In every other state, and from a
// controller that does not answer, the set-up's bytes are the designed ones.
struct LinkAtStartCase {
  const char* name;
  uint8_t status;  // the controller's status until a hard disconnect, standby after it
  bool answers;
  bool disconnect;
  uint64_t set_up_ms;  // when the set-up's first ESC goes out
};
void PrintTo(const LinkAtStartCase& c, std::ostream* os) { *os << c.name; }

class LinkAtStartTest : public ::testing::TestWithParam<LinkAtStartCase> {};

TEST_P(LinkAtStartTest, AHardDisconnectOnlyForAControllerInALink) {
  const LinkAtStartCase& c = GetParam();
  CoreRun run;
  run.peer.answers_status = c.answers;
  run.peer.status = [&c, &run](uint64_t) {
    return run.peer.got.find("DD\r") == std::string::npos ? c.status : coretest::kStandbyIdle;
  };
  run.host.StopAt(coretest::kSetUpEndMs + 1000);
  run.Go();
  const std::string sent = Visible(run.SentTextFrom(0));
  const std::string set_up = "<1B>PT<0D>Term 3<0D>reset<0D>Myc Hello<0D>";
  EXPECT_EQ(sent.rfind("<1E>" + std::string(c.disconnect ? "<1B>DD<0D>" : "") + set_up, 0), 0u)
      << sent;
  EXPECT_EQ(run.host.SentAtMs("\x1B"), c.set_up_ms);
  EXPECT_EQ(run.peer.resets, 1u) << "one try";
}

INSTANTIATE_TEST_SUITE_P(
    States, LinkAtStartTest,
    ::testing::Values(
        LinkAtStartCase{"Standby", coretest::kStandbyIdle, true, false, 6020},
        LinkAtStartCase{"Listening", coretest::kListenIdle, true, false, 6020},
        LinkAtStartCase{"RttyReceiving", 0x53, true, false, 6020},
        LinkAtStartCase{"NoAnswer", coretest::kStandbyIdle, false, false, 6250},
        LinkAtStartCase{"PactorLink", coretest::kConnectedTraf, true, true, 6020},
        LinkAtStartCase{"AmtorLink", 0x12, true, true, 6020},
        LinkAtStartCase{"Fec", 0x3A, true, true, 6020},
        LinkAtStartCase{"Unproto", 0x4A, true, true, 6020},
        LinkAtStartCase{"RttySending", 0x5A, true, true, 6020},
        LinkAtStartCase{"Calling", 0x79, true, true, 6020}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SetUp, ReachesStandbyWithTheFirstStatusReport) {
  CoreRun run;
  run.host.StopAt(coretest::kSetUpEndMs + 400);
  run.Go();
  EXPECT_EQ(koba::LinkState, 'S');
  EXPECT_EQ(run.host.Text(1, 1, 1), std::string(1, '\xC9')) << run.host.ScreenText();
}

struct FirmwareCase {
  const char* name;
  const char* banner;
  int16_t digit;
};
void PrintTo(const FirmwareCase& c, std::ostream* os) { *os << c.name; }

class FirmwareDigitTest : public ::testing::TestWithParam<FirmwareCase> {};

TEST_P(FirmwareDigitTest, IsTheCharacterAfterTheFirstDot) {
  CoreRun run;
  run.peer.banners = {GetParam().banner};
  run.host.StopAt(coretest::kSetUpEndMs + 1);
  run.Go();
  EXPECT_TRUE(koba::PtcReady);
  EXPECT_EQ(koba::FirmwareDigit, GetParam().digit);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, FirmwareDigitTest,
    ::testing::Values(FirmwareCase{"Digit", "PTC-II Pactor v.2.1\r", 2},
                      FirmwareCase{"NoDot", "PTC Pactor\r", 0},
                      FirmwareCase{"FirstDotCounts", "Pactor 1.9 v.3\r", 9},
                      FirmwareCase{"NotADigit", "Pactor x.y\r", 0},
                      FirmwareCase{"LineEndAfterDot", "Pactor 7.\r", 0},
                      FirmwareCase{"DotBeforePactor", "v1.2 Pactor 3.4\r", 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SetUp, NotReadyRepeatsUntilTheAnswerHasPactor) {
  CoreRun run;
  run.peer.banners = {"PTC-II\r", "pactor\r", "PTC-II Pactor v.2.1\r"};
  int shown = 0;
  bool was_shown = false;
  run.host.StopWhen([&] {
    bool now = run.host.RowText(25).find("****    PTC  not  READY !    ****") != std::string::npos;
    if (now && !was_shown) ++shown;
    was_shown = now;
    return koba::LinkState == 'S';
  });
  RunResult r = run.Go();
  ASSERT_EQ(r.end, RunResult::End::kStopped) << r.Describe();
  EXPECT_EQ(run.peer.resets, 3u);
  EXPECT_EQ(shown, 2);
  EXPECT_TRUE(koba::PtcReady);
  // Each refusal: the message with its three tones (150 ms), the display time (2000 ms) and
  // the 3000 ms pause; then the set-up starts again with ESC, ending a link the controller may
  // still be in before its commands.
  auto reset1 = run.host.SentAtMs("reset\r");
  auto again = run.host.SentAtMs("\x1B" "DD\r", 1, *reset1);
  ASSERT_TRUE(reset1 && again);
  EXPECT_EQ(*again - *reset1, 135u + 1500u + 150u + 2000u + 3000u);
  EXPECT_EQ(Visible(run.SentTextFrom(*again).substr(0, 15)), "<1B>DD<0D><1B>PT<0D>Term 3<0D>");
}

struct NoResponseCase {
  const char* name;
  pc::KeyEvent key;
  bool ends;
};
void PrintTo(const NoResponseCase& c, std::ostream* os) { *os << c.name; }

class NoResponseTest : public ::testing::TestWithParam<NoResponseCase> {};

TEST_P(NoResponseTest, QEndsWithoutAControllerResetAnyOtherKeyStartsAgain) {
  CoreRun run;
  run.peer.banners = {""};  // silent
  run.host.PressAt(12000, GetParam().key);
  run.host.PressAt(12500, keys::kEsc);  // out of the installation screen again
  bool no_response = false, how_to_go_on = false;
  run.host.StopWhen([&] {
    std::string last = run.host.RowText(25);
    no_response |= last.find("NO RESPONSE from PTC") != std::string::npos;
    how_to_go_on |= last.find("Use ALT-C for configuration or  Q  to stop!") != std::string::npos;
    return false;
  });
  run.host.StopAt(16000);
  RunResult r = run.Go();
  EXPECT_TRUE(no_response);
  EXPECT_TRUE(how_to_go_on);
  std::string after_reset = run.SentTextFrom(*run.host.SentAtMs("reset\r") + 135);
  if (GetParam().ends) {
    EXPECT_EQ(r.end, RunResult::End::kReturned) << r.Describe();
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(Visible(after_reset), "") << "nothing after the first reset: no controller reset";
    EXPECT_FALSE(koba::PortIsOpen());
  } else {
    EXPECT_EQ(r.end, RunResult::End::kStopped) << r.Describe();
    EXPECT_EQ(Visible(after_reset.substr(0, 8)), "<1B>DD<0D><1B>PT<0D>")
        << "the set-up starts again, ending a link first";
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, NoResponseTest,
                         ::testing::Values(NoResponseCase{"Q", keys::Char('Q'), true},
                                           NoResponseCase{"q", keys::Char('q'), true},
                                           NoResponseCase{"x", keys::Char('x'), false},
                                           NoResponseCase{"AltC", keys::Alt('c'), false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RestartCase {
  const char* name;
  uint8_t status;
  const char* expected;
};
void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }

class RestartTest : public ::testing::TestWithParam<RestartCase> {};

TEST_P(RestartTest, ShiftTabDisconnectsOnlyOutsideStandby) {
  CoreRun run;
  // The state from the end of the set-up's commands on (the first status report after it),
  // until the hard disconnect of Shift-Tab brings the controller to standby.
  uint8_t status = GetParam().status;
  size_t got_at = std::string::npos;
  run.host.At(10000, [&] { got_at = run.peer.got.size(); });
  run.peer.status = [status, &run, &got_at](uint64_t) {
    const bool in_state = got_at != std::string::npos && run.peer.got.find("DD\r", got_at) == std::string::npos;
    return in_state ? status : coretest::kStandbyIdle;
  };
  run.host.PressAt(12000, keys::kShiftTab);
  run.host.StopAt(14000);
  run.Go();
  std::string sent = Visible(run.SentTextFrom(12000, true));
  EXPECT_EQ(sent.substr(0, std::string(GetParam().expected).size()), GetParam().expected);
  EXPECT_EQ(run.peer.resets, 3u) << "set-up, controller reset, set-up";
}

INSTANTIATE_TEST_SUITE_P(
    States, RestartTest,
    ::testing::Values(
        RestartCase{"Standby", coretest::kStandbyIdle,
                    "<1B>PT<0D><1B>reset<0D><1B>PT<0D>Term 3<0D>"},
        RestartCase{"Connected", coretest::kConnectedTraf,
                    "<1B>DD<0D><1B>PT<0D><1B>reset<0D><1B>PT<0D>Term 3<0D>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Leave, EndsCleanlyWithThePortClosedAndThePcAsFound) {
  CoreRun run;
  run.host.Attach();
  pc::InterruptHandler vector = pc::getvect(0x0C);  // IRQ 4 of COM1
  uint8_t master_mask = pc::inportb(0x21);
  uint8_t slave_mask = pc::inportb(0xA1);

  run.host.PressAt(12000, keys::Alt('x'));
  run.host.PressAt(13000, keys::Char('y'));
  bool asked = false;
  run.host.StopWhen([&] {
    asked |= run.host.Text(27, 10, 26) == " Please confirm  Y or N : ";
    return false;
  });
  RunResult r = run.Go();
  ASSERT_EQ(r.end, RunResult::End::kReturned) << r.Describe();
  EXPECT_EQ(run.code, 0);
  EXPECT_TRUE(asked);
  EXPECT_EQ(Visible(run.SentTextFrom(12000, true)), "<1B>PT<0D><1B>reset<0D>");
  EXPECT_FALSE(koba::PortIsOpen());
  EXPECT_EQ(pc::getvect(0x0C), vector);
  EXPECT_EQ(pc::inportb(0x21), master_mask);
  EXPECT_EQ(pc::inportb(0xA1), slave_mask);
  EXPECT_EQ(pc::con::LastMode(), koba::StartMode);
  for (int row = 1; row <= run.host.Rows(); ++row)
    EXPECT_EQ(run.host.RowText(row), std::string(80, ' ')) << "row " << row;
}

TEST(Leave, AnEndRequestedByTheHostEndsAsLeaveDoes) {
  testhost::TestHost host;
  coretest::CorePeer peer;
  host.AttachPeer(1, peer);
  host.WriteFile("KOBA.INI", initest::IniText(initest::BuiltInLines()));
  host.RequestEndAt(12000);
  int code = -1;
  RunResult r = host.Run([&] { code = koba::ProgramRun(); });
  ASSERT_EQ(r.end, RunResult::End::kReturned) << r.Describe();
  EXPECT_EQ(code, 0);
  EXPECT_LT(r.at_ms, 13500u);
  std::string sent;
  for (const auto& w : host.Wire())
    if (w.dir == testhost::WireByte::Dir::kToPeer && w.sent_us >= 12'000'000 && w.byte != 0x1E)
      sent += static_cast<char>(w.byte);
  EXPECT_EQ(Visible(sent), "<1B>PT<0D><1B>reset<0D>");
  EXPECT_FALSE(koba::PortIsOpen());
}

// An ending opens no device and writes to no one else's: with the port's device gone, the
// controller reset is skipped, even when a new device turns up at the same place meanwhile (a
// pseudo-terminal of that number is another program's), and every ending tells the host.
TEST(Leave, AnEndingWritesToNoDeviceThatCameInThePlaceOfAGoneOne) {
  struct Case {
    const char* what;
    std::function<void(testhost::TestHost&)> end;
  } cases[] = {
      {"end request", [](testhost::TestHost& h) { h.RequestEndAt(13100); }},
      {"Alt-X Y", [](testhost::TestHost& h) {
         h.PressAt(13100, keys::Alt('x'));
         h.PressAt(13110, keys::Char('y'));
       }},
      {"Alt-X Alt-X", [](testhost::TestHost& h) {
         h.PressAt(13100, keys::Alt('x'));
         h.PressAt(13110, keys::Alt('x'));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testhost::TestHost host;
    coretest::CorePeer peer;
    host.AttachPeer(1, peer);
    host.WriteFile("KOBA.INI", initest::IniText(initest::BuiltInLines()));
    host.At(13000, [&] { host.SetLineAlive(1, false); });
    host.At(13120, [&] { host.SetLineAlive(1, true); });
    c.end(host);
    host.StopAt(30000);
    int code = -1;
    RunResult r = host.Run([&] { code = koba::ProgramRun(); });
    ASSERT_EQ(r.end, RunResult::End::kReturned) << r.Describe();
    EXPECT_EQ(code, 0);
    std::string sent;
    for (const auto& w : host.Wire())
      if (w.dir == testhost::WireByte::Dir::kToPeer && w.sent_us >= 13'000'000)
        sent += static_cast<char>(w.byte);
    EXPECT_EQ(Visible(sent), "");
    EXPECT_TRUE(host.EndingWasBegun());
    EXPECT_FALSE(koba::PortIsOpen());
  }
}

// An end request taken in the middle of a signal's tone (the link's Morse "CONNECT") silences
// the speaker at once: no tone sounds through the ending.
class ToneEndingHost : public testhost::TestHost {
 public:
  uint64_t asked_ms = 0;  // the request comes at the first look while a tone sounds after 11 s
  bool EndRequested() override {
    if (asked_ms == 0 && ToneNow() != 0 && NowMs() >= 11000) asked_ms = NowMs();
    return asked_ms != 0;
  }
};

TEST(Leave, AnEndingInTheMiddleOfATonePutsTheSpeakerOut) {
  ToneEndingHost host;
  coretest::CorePeer peer;
  peer.status = [](uint64_t ms) { return ms < 11000 ? coretest::kStandbyIdle : coretest::kConnectedTraf; };
  host.AttachPeer(1, peer);
  host.WriteFile("KOBA.INI", initest::IniText(initest::BuiltInLines()));
  host.StopAt(20000);
  RunResult r = host.Run([] { koba::ProgramRun(); });
  ASSERT_EQ(r.end, RunResult::End::kReturned) << r.Describe();
  ASSERT_NE(host.asked_ms, 0u) << "a signal sounded";
  ASSERT_FALSE(host.Tones().empty());
  EXPECT_EQ(host.ToneNow(), 0u) << "silent at the end";
  const testhost::ToneRecord& last = host.Tones().back();
  EXPECT_LE(last.start_ms, host.asked_ms) << "the tone that sounded at the request";
  EXPECT_LE(last.start_ms + last.length_ms, host.asked_ms + 1) << "ends with it";
  EXPECT_LT(r.at_ms, host.asked_ms + 1000);
}

// Wherever koba waits for a key, an end request ends it in order within a second: the
// controller reset where the ending resets it (after a set-up that found the controller),
// exit code 0.
struct EndCase {
  const char* name;
  std::vector<std::pair<uint64_t, pc::KeyEvent>> keys;
  uint64_t end_at_ms;
  std::string banner;
  uint8_t status;
  const char* reset;  // what goes to the controller after the request (status requests aside)
  // The controller never stops sending from the end of the set-up on (a station's long over,
  // the controller's own page): the request reaches the paced loop that shows the text, and the
  // whole ending, the controller reset included, is done well within the host's grace of 2 s.
  bool streams = false;
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class EndRequestTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndRequestTest, EndsInOrderWithinASecond) {
  const EndCase& c = GetParam();
  testhost::TestHost host;
  coretest::CorePeer peer;
  peer.banners = {c.banner};
  peer.status = [&c](uint64_t) { return c.status; };
  host.AttachPeer(1, peer);
  host.WriteFile("KOBA.INI", initest::IniText(initest::BuiltInLines()));
  if (c.streams) {
    // 100 s of text at the line's 960 characters a second.
    std::string stream = "\x02";
    while (stream.size() < 96'000) stream += "THE STATION GOES ON AND ON WITH ITS OVER\r";
    peer.SendAt(11000, stream);
  }
  for (const auto& [ms, key] : c.keys) host.PressAt(ms, key);
  host.RequestEndAt(c.end_at_ms);
  int code = -1;
  RunResult r = host.Run([&] { code = koba::ProgramRun(); });
  ASSERT_EQ(r.end, RunResult::End::kReturned) << r.Describe();
  EXPECT_EQ(code, 0);
  EXPECT_LT(r.at_ms, c.end_at_ms + 1000);
  std::string sent;
  for (const auto& w : host.Wire())
    if (w.dir == testhost::WireByte::Dir::kToPeer && w.sent_us >= c.end_at_ms * 1000 &&
        w.byte != 0x1E)
      sent += static_cast<char>(w.byte);
  EXPECT_EQ(Visible(sent), c.reset);
  EXPECT_FALSE(koba::PortIsOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Waits, EndRequestTest,
    ::testing::Values(
        EndCase{"TitleWindow", {}, 3000, "PTC-II Pactor v.2.1\r", coretest::kStandbyIdle, ""},
        EndCase{"HelpScreen", {{12000, keys::F(1)}}, 13000, "PTC-II Pactor v.2.1\r",
                coretest::kStandbyIdle, "<1B>PT<0D><1B>reset<0D>"},
        EndCase{"HelpScreenInALink", {{12000, keys::F(1)}}, 13000, "PTC-II Pactor v.2.1\r",
                coretest::kConnectedTraf, "<1B>DD<0D><1B>PT<0D><1B>reset<0D>"},
        EndCase{"LeaveConfirmation", {{12000, keys::Alt('x')}}, 13000, "PTC-II Pactor v.2.1\r",
                coretest::kStandbyIdle, "<1B>PT<0D><1B>reset<0D>"},
        EndCase{"InstallationScreen", {{12000, keys::Alt('c')}}, 13000, "PTC-II Pactor v.2.1\r",
                coretest::kStandbyIdle, "<1B>PT<0D><1B>reset<0D>"},
        EndCase{"InstallationPrompt", {{12000, keys::Alt('c')}, {12200, keys::Char('c')}}, 13000,
                "PTC-II Pactor v.2.1\r", coretest::kStandbyIdle, "<1B>PT<0D><1B>reset<0D>"},
        EndCase{"ColourScreen", {{12000, keys::Alt('c')}, {12200, keys::Char('o')}}, 13000,
                "PTC-II Pactor v.2.1\r", coretest::kStandbyIdle, "<1B>PT<0D><1B>reset<0D>"},
        EndCase{"NoResponseMessage", {}, 9000, "", coretest::kStandbyIdle, ""},
        EndCase{"NoResponseKey", {}, 14000, "", coretest::kStandbyIdle, ""},
        EndCase{"NotReadyPause", {}, 9000, "cmd:\r", coretest::kStandbyIdle, ""},
        EndCase{"StationsOverThatNeverEnds", {}, 15000, "PTC-II Pactor v.2.1\r",
                coretest::kConnectedTraf, "<1B>DD<0D><1B>PT<0D><1B>reset<0D>", true},
        EndCase{"ControllerPageThatNeverEnds", {{12000, keys::AltF(2)}}, 15000,
                "PTC-II Pactor v.2.1\r", coretest::kStandbyIdle, "<1B>PT<0D><1B>reset<0D>", true}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return info.param.name; });

// A port that cannot be used names its device and the reason on the row above the designed
// message, and keeps both for the words after the ending.
TEST(StartUp, AnUnusablePortNamesItsDeviceAndOffersQToEnd) {
  struct Case {
    const char* name;
    bool taken;  // the device is there, but cannot be taken once the program programs it
    std::string fault;
    std::string shown = "";  // the row above the message line, when not "COM1 is " + fault
  };
  const Case cases[] = {
      {"Missing", false, "/dev/ttyUSB7: No such file or directory"},
      {"InUse", true, "/dev/ttyUSB0: in use by another program"},
      {"Console", false,
       "/dev/ttyS0: the kernel console; name it with --port to use it"},
      // 95 characters with "COM1 is ": the path gives way, the reason stays whole.
      {"LongPath", false,
       "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0: No such file or directory",
       "COM1 is ...b-FTDI_FT232R_USB_UART_A12345-if00-port0: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CoreRun run;
    if (c.taken)
      run.host.AddLine(1).RefuseWhenTaken(c.fault);
    else
      run.host.AddLine(1).SetAlive(false, c.fault);
    run.host.PressAt(9000, keys::Char('q'));
    const std::string shown = c.shown.empty() ? "COM1 is " + c.fault : c.shown;
    bool missing = false, way_out = false, no_response = false;
    run.host.StopWhen([&] {
      std::string last = run.host.RowText(25), above = run.host.RowText(24);
      missing |= last.find("  Error: COM1 NOT installed !  ") != std::string::npos &&
                 above.find(shown) != std::string::npos;
      way_out |= last.find("Q  to stop") != std::string::npos && above.find(shown) != std::string::npos;
      no_response |= last.find("NO RESPONSE") != std::string::npos;
      return false;
    });
    run.host.StopAt(20000);
    RunResult r = run.Go();
    EXPECT_EQ(r.end, RunResult::End::kReturned) << r.Describe();
    EXPECT_TRUE(missing);
    EXPECT_TRUE(way_out);
    EXPECT_FALSE(no_response);
    EXPECT_FALSE(koba::ControllerReached);
    EXPECT_EQ(koba::NoControllerText, "Error: COM1 NOT installed !\nCOM1 is " + c.fault);
    EXPECT_EQ(run.SentTextFrom(0), "");
  }
}

// A device that another program held at the start is taken, programmed and set up once that
// program lets it go, without a key.
TEST(StartUp, ADeviceLetGoByAnotherProgramIsSetUp) {
  CoreRun run;
  testhost::VirtualLine& line = run.host.AddLine(1);
  line.RefuseWhenTaken("/dev/ttyUSB0: in use by another program");
  run.host.At(12000, [&] {
    line.RefuseWhenTaken("");
    line.SetAlive(true);
  });
  run.host.StopWhen([&] { return koba::PtcReady && koba::LinkState == 'S'; });
  run.host.StopAt(30000);
  RunResult r = run.Go();
  EXPECT_EQ(r.end, RunResult::End::kStopped) << r.Describe();
  EXPECT_EQ(r.where, "StopWhen");
  EXPECT_TRUE(koba::ControllerReached);
  EXPECT_EQ(line.Params(), (pc::LineParams{9600, 8, 'N', 1}));
}

// An adapter plugged in while the prompt waits is set up without a key.
TEST(StartUp, ADeviceThatComesDuringThePromptIsSetUp) {
  CoreRun run;
  run.host.AddLine(1).SetAlive(false, "/dev/ttyUSB0: No such file or directory");
  run.host.At(12000, [&] { run.host.SetLineAlive(1, true); });
  uint64_t ready_ms = 0;
  bool installation = false;
  run.host.StopWhen([&] {
    installation |= run.host.ScreenText().find("Installation of new parameters") != std::string::npos;
    if (koba::PtcReady && !ready_ms) ready_ms = run.host.NowMs();
    return koba::PtcReady && koba::LinkState == 'S';
  });
  run.host.StopAt(30000);
  RunResult r = run.Go();
  EXPECT_EQ(r.end, RunResult::End::kStopped) << r.Describe();
  EXPECT_EQ(r.where, "StopWhen");
  EXPECT_FALSE(installation);
  EXPECT_TRUE(koba::ControllerReached);
  EXPECT_EQ(koba::NoControllerText, "");
  // Seen within a second and a half of its coming, set up within the set-up's own time.
  EXPECT_GT(ready_ms, 12000u);
  EXPECT_LT(ready_ms, 12000u + 1500 + 2000);
  // The set-up's status request comes first: a controller in a link would be ended before.
  EXPECT_EQ(Visible(run.SentTextFrom(0).substr(0, 5)), "<1E><1B>PT<0D>");
}

TEST(StartUp, PortThatAppearsIsOpenedAndSetUp) {
  CoreRun run;
  run.host.SetLineAlive(1, false);
  run.host.PressAt(9000, keys::Char('x'));  // past the messages: the installation screen
  run.host.PressAt(9500, keys::kEsc);       // which is left at once
  run.host.At(8500, [&] { run.host.SetLineAlive(1, true); });
  run.host.StopWhen([&] { return koba::PtcReady && koba::LinkState == 'S'; });
  run.host.StopAt(30000);
  RunResult r = run.Go();
  EXPECT_EQ(r.end, RunResult::End::kStopped) << r.Describe();
  EXPECT_EQ(r.where, "StopWhen");
  EXPECT_TRUE(koba::PortIsOpen());
  EXPECT_EQ(Visible(run.SentTextFrom(0).substr(0, 5)), "<1E><1B>PT<0D>");
}

}  // namespace
