// A whole session with the controller stand-in: set-up, polling, a call typed as a controller
// command, a call from a station, text both ways with changeover, and the ending.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/program.h"
#include "core/startup.h"
#include "host/test/keys.h"
#include "host/test/test_host.h"
#include "link/receive_stream.h"
#include "link/serial_port.h"
#include "ptcsim/virtual_peer.h"
#include "screen/text_windows.h"
#include "program/session_fixture.h"

namespace {

using testhost::RunResult;
using testhost::Visible;
using sessiontest::Session;
namespace keys = testhost::keys;

// The call in the stand-in's latest "*** CONNECTED TO " line, as it went on the wire.
std::string CallOfLastConnect(const std::string& received) {
  const std::string tag = "*** CONNECTED TO ";
  size_t at = received.rfind(tag);
  if (at == std::string::npos) return "";
  size_t end = received.find('\r', at);
  return received.substr(at + tag.size(), end == std::string::npos ? end : end - at - tag.size());
}

TEST(Scenario, CallTakeACallTalkWithChangeoverAndEnd) {
  ptcsim::Options options;
  options.incoming_calls = true;
  options.incoming_mean_s = 60;
  Session s(options);

  std::string incoming;

  s.wanted = {"CONNECTED TO DL1ABC", "DE DL1ABC", "DISCONNECTED FROM DL1ABC"};
  s.steps = {
      {"standby", [&] { return koba::LinkState == 'S' && s.host.NowMs() >= 12000; },
       [&] { s.host.Type("\x1B" "C DL1ABC\r"); }},  // the call typed as a controller command
      {"connected", [&] { return koba::LinkState == 'K'; },
       [&] {
         s.host.Type("GOOD DAY HANS\r");
         s.host.Press(keys::kEnd);  // over to the station
       }},
      {"station's over in, the direction back with us",
       [&] { return s.seen.count("DE DL1ABC") && s.Transmitting(); },
       [&] { s.host.Type("\x1B" "D\r"); }},  // disconnect, as a controller command
      {"standby again", [&] { return koba::LinkState == 'S'; }, [] {}},
      {"called by a station", [&] { return koba::LinkState == 'K'; },
       [&] {
         incoming = CallOfLastConnect(s.host.Received());
         s.wanted.insert("DE " + incoming);
         s.seen.erase("DE " + incoming);  // the station may be DL1ABC again
       }},
      {"its over in, the direction with us",
       [&] { return s.seen.count("DE " + incoming) && s.Transmitting(); },
       [&] {
         s.host.Type("NICE TO HEAR YOU\r");
         s.host.Press(keys::kEnd);
       }},
      {"the direction with the station again", [&] { return !s.Transmitting(); },
       [&] {
         s.host.Press(keys::Alt('x'));
         s.host.Press(keys::Char('y'));
       }},
  };

  RunResult r = s.Run(20 * 60'000);
  ASSERT_EQ(r.end, RunResult::End::kReturned)
      << r.Describe() << " at step " << s.step << "\n" << s.host.ScreenText();
  EXPECT_EQ(s.code, 0);
  ASSERT_EQ(s.step, s.steps.size());

  // Set up and polled.
  const std::string wire = s.host.Sent();
  EXPECT_EQ(koba::FirmwareDigit, 2);
  EXPECT_GE(std::count(wire.begin(), wire.end(), '\x1E'), 10);

  // What the operator sent, the status requests between the keys left out.
  std::string sent;
  for (char c : wire)
    if (c != '\x1E') sent += c;

  EXPECT_NE(sent.find("\x1B" "C DL1ABC\r"), std::string::npos);
  size_t own_text = sent.find("GOOD DAY HANS\r");
  ASSERT_NE(own_text, std::string::npos);
  EXPECT_EQ(Visible(sent.substr(own_text + 14, 3)), "<0D><19><0D>") << "changeover after the text";
  size_t reply = sent.find("NICE TO HEAR YOU\r");
  ASSERT_NE(reply, std::string::npos);
  EXPECT_NE(sent.find("\x1B" "D\r"), std::string::npos);

  EXPECT_FALSE(incoming.empty());
  for (const auto& w : s.wanted) EXPECT_TRUE(s.seen.count(w)) << "never on screen: " << w;

  // Alt-X Y while connected: hard disconnect, PACTOR, reset; the port closed.
  EXPECT_EQ(Visible(sent.substr(reply + 17)), "<0D><19><0D><1B>DD<0D><1B>PT<0D><1B>reset<0D>");
  EXPECT_FALSE(koba::PortIsOpen());
  EXPECT_EQ(s.host.RowText(1), std::string(80, ' '));
}

}  // namespace

namespace {

// The program ended at once in a link (Alt-X twice: no controller reset) and was started again
// with the controller still in that link. Its status, asked before any text goes out, shows the
// link, and the first try ends it first: the station gets none of the set-up's commands.
TEST(Scenario, StartsAgainWithTheControllerStillInALink) {
  Session s;
  s.steps = {
      {"standby", [&] { return s.Standby(); }, [&] { s.host.Type("\x1B" "C DL1ABC\r"); }},
      {"connected", [&] { return koba::LinkState == 'K'; },
       [&] {
         s.host.Press(keys::Alt('x'));
         s.host.Press(keys::Alt('x'));
       }},
  };
  RunResult r = s.Run(5 * 60'000);
  ASSERT_EQ(s.step, s.steps.size()) << r.Describe() << "\n" << s.host.ScreenText();
  ASSERT_EQ(ptcsim::StatusLink(s.peer.controller().Status()), ptcsim::LinkCode::kPactor);

  const size_t sent_before = s.host.Sent().size();
  const size_t taken_before = s.peer.controller().TextTaken().size();
  const uint64_t second_start = s.host.NowMs();
  s.steps = {{"standby again", [&] { return koba::LinkState == 'S'; },
              [&] {
                s.host.Press(keys::Alt('x'));
                s.host.Press(keys::Char('y'));
              }}};
  s.step = 0;
  r = s.Run(second_start + 60'000);
  ASSERT_EQ(s.step, s.steps.size()) << r.Describe() << "\n" << s.host.ScreenText();
  EXPECT_LT(s.host.NowMs() - second_start, 20'000u);
  std::string sent;
  for (char c : s.host.Sent().substr(sent_before))
    if (c != '\x1E') sent += c;
  // The link is found before any text goes out, and ended first: nothing of the set-up goes
  // over the air.
  EXPECT_EQ(Visible(sent.substr(0, 25)), "<1B>DD<0D><1B>PT<0D>Term 3<0D>reset<0D>Myc ");
  EXPECT_EQ(s.peer.controller().TextTaken().substr(taken_before), "");
}

}  // namespace

namespace {

// A station calls in and talks while the operator has a window of the program open: the help
// screen, or the prompt for the partner's call. The text that waited meanwhile comes without a
// new stream marker (the controller marks only a change of stream), and once the window is
// closed it belongs in the receive window like the rest of the over. The transmit window, with
// nothing typed, stays empty.
struct WindowCase {
  const char* name;
  pc::KeyEvent open;
  pc::KeyEvent close;
};

class WindowDuringCall : public ::testing::TestWithParam<WindowCase> {};

TEST_P(WindowDuringCall, KeepsTheStationsTextInTheReceiveWindow) {
  const WindowCase& c = GetParam();
  ptcsim::Options options;
  options.incoming_calls = true;
  options.incoming_mean_s = 60;
  Session s(options);
  std::string call;
  s.steps = {
      {"standby", [&] { return s.Standby(); }, [] {}},
      {"called by a station", [&] { return koba::LinkState == 'K'; },
       [&] {
         call = CallOfLastConnect(s.host.Received());
         s.host.Press(c.open);
       }},
      {"half of its over waited behind the window",
       [&] { return s.host.NowMs() > s.step_ms.back() + 8000; }, [&] { s.host.Press(c.close); }},
      {"its over in", [&] { return s.Transmitting(); }, [] {}},
      s.Settle(),
  };
  ASSERT_TRUE(s.RunAllSteps(10 * 60'000));
  ASSERT_FALSE(call.empty());

  // The over opens with "<own call> DE <call>" and closes with "BTU <own call> DE <call>".
  const std::string screen = s.host.ScreenText();
  const std::string opening = "HELLO DE " + call, closing = "BTU HELLO DE " + call;
  bool opened = false, closed = false;
  for (int row = 2; row < koba::SeparatorRow; ++row) {
    const std::string text = s.host.RowText(row);
    opened = opened || text.find(opening) != std::string::npos;
    closed = closed || text.find(closing) != std::string::npos;
  }
  EXPECT_TRUE(opened && closed) << screen;
  for (int row = koba::SeparatorRow + 1; row <= s.host.Rows() - 2; ++row)
    EXPECT_EQ(s.host.RowText(row), "\xBA" + std::string(78, ' ') + "\xBA") << "row " << row << "\n"
                                                                           << screen;
}

INSTANTIATE_TEST_SUITE_P(
    Scenario, WindowDuringCall,
    ::testing::Values(WindowCase{"HelpF1", keys::F(1), keys::Char(' ')},
                      WindowCase{"HelpAltH", keys::Alt('h'), keys::kEnter},
                      WindowCase{"PartnerCallPrompt", keys::Alt('k'), keys::kEsc}),
    [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

}  // namespace
