// The mode commands of the function keys in whole runs against the controller stand-in: the
// bytes on the wire with their pauses, the refusals on the message line, the state letters and
// the signals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/test/keys.h"
#include "link/receive_stream.h"
#include "operation/mode_commands.h"
#include "program/session_fixture.h"

namespace {

using sessiontest::Sent;
using sessiontest::Session;
namespace keys = testhost::keys;

// The gap in ms between the first byte `a` and the first byte `b` after it.
uint64_t Gap(const std::vector<Sent>& bytes, char a, char b) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i].byte != a) continue;
    for (size_t j = i + 1; j < bytes.size(); ++j)
      if (bytes[j].byte == b) return bytes[j].ms - bytes[i].ms;
  }
  return 0;
}

// F2 in a PACTOR link: a changeover first when the station has the direction, then ESC and
// the disconnect after the designed pauses; no signal, PACTOR standby at once.
TEST(ModeCommands, F2InAPactorLinkDisconnects) {
  struct Case {
    const char* what;
    bool receiving;
    std::string sent;
  } cases[] = {
      {"receiving", true, "<19><1B>D<0D>"},
      {"transmitting", false, "<1B>D<0D>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    uint64_t f2 = 0;
    char state_after = 0;
    s.wanted = {"DE DL1ABC", "DISCONNECTED FROM DL1ABC"};
    s.steps = {
        {"standby", [&] { return s.Standby(); },
         [&] {
           s.host.Press(keys::F(5));
           s.host.Type("DL1ABC\r");
         }},
        {"connected", [&] { return koba::LinkState == 'K' && koba::Transmitting; }, [] {}},
        s.Settle(),
        {"the link signal played", [] { return true; },
         [&] {
           if (c.receiving) s.host.Press(keys::kEnd);
         }},
        {"the direction as wanted",
         [&] {
           return c.receiving ? s.seen.count("DE DL1ABC") && !koba::Transmitting : true;
         },
         [&] {
           s.PressCommand(keys::F(2), f2);
         }},
        {"the command ran", [&] { return s.PolledSince(f2); },
         [&] { state_after = koba::LinkState; }},
        {"the link is down", [&] { return s.seen.count("DISCONNECTED FROM DL1ABC") > 0; }, [] {}},
    };
    ASSERT_TRUE(s.RunAllSteps());
    std::vector<Sent> bytes = s.CommandFrom(f2);
    EXPECT_EQ(s.CommandTextFrom(f2), c.sent);
    if (c.receiving) {
      EXPECT_EQ(Gap(bytes, '\x19', '\x1B'), 1020u) << "1000 ms after Ctrl-Y";
    }
    EXPECT_EQ(Gap(bytes, '\x1B', 'D'), 520u) << "500 ms after ESC";
    EXPECT_EQ(s.CommandTones(f2), "") << "no signal within PACTOR";
    EXPECT_EQ(state_after, 'S');
    EXPECT_EQ(koba::OpMode, 'P');
    EXPECT_EQ(koba::PartnerCall, "");
  }
}

// F3 in an AMTOR link ends it with Ctrl-D (after a changeover when receiving) and a 3 s wait,
// then ESC; standby at once, the mode stays AMTOR and no signal plays.
TEST(ModeCommands, F3InAnAmtorLinkEndsItWithoutASignal) {
  Session s;
  uint64_t f3 = 0;
  char state_after = 0, mode_after = 0;
  s.steps = {
      {"standby", [&] { return s.Standby(); }, [&] { s.host.Press(keys::F(3)); }},
      {"AMTOR", [&] { return koba::OpMode == 'A' && koba::LinkState == 'S'; },
       [&] {
         s.host.Press(keys::F(5));
         s.host.Type("DABC\r");
       }},
      {"connected", [&] { return koba::LinkState == 'K'; }, [] {}},
      s.Settle(),
      {"transmitting", [&] { return koba::TransmitBit == "1"; },
       [&] {
         s.PressCommand(keys::F(3), f3);
       }},
      {"the command ran", [&] { return s.PolledSince(f3); },
       [&] {
         state_after = koba::LinkState;
         mode_after = koba::OpMode;
       }},
      {"the link is down",
       [&] { return ptcsim::StatusLink(s.peer.controller().Status()) == ptcsim::LinkCode::kStandby; },
       [] {}},
  };
  ASSERT_TRUE(s.RunAllSteps());
  std::vector<Sent> bytes = s.CommandFrom(f3);
  EXPECT_EQ(s.CommandTextFrom(f3), "<04><1B>") << "no Ctrl-Y while we have the direction";
  EXPECT_EQ(Gap(bytes, '\x04', '\x1B'), 3020u);
  EXPECT_EQ(s.CommandTones(f3), "");
  EXPECT_EQ(state_after, 'S');
  EXPECT_EQ(mode_after, 'A');
  EXPECT_EQ(koba::OpMode, 'A') << "the stand-in's standby report keeps AMTOR";
}

// F4 from PACTOR standby: AMTOR first, the baud rate asked, then "BAU"; F4 in RTTY does
// nothing; F3 from RTTY goes through PACTOR ("PSSP") to AMTOR ("PS").
TEST(ModeCommands, RttyFromPactorAndAmtorFromRtty) {
  Session s;
  uint64_t f4 = 0, f4_again = 0, f3 = 0;
  s.wanted = {"RTTY  BaudRate   <45>?"};
  s.steps = {
      {"standby", [&] { return s.Standby(); },
       [&] {
         s.PressCommand(keys::F(4), f4);
       }},
      {"the baud rate asked", [&] { return s.seen.count("RTTY  BaudRate   <45>?") > 0; },
       [&] { s.host.Type("50\r"); }},
      {"RTTY", [&] { return koba::OpMode == 'B' && s.PolledSince(f4 + 1000); },
       [&] {
         s.PressCommand(keys::F(4), f4_again);
       }},
      {"F4 done", [&] { return s.host.NowMs() > f4_again + 1000; },
       [&] {
         s.PressCommand(keys::F(3), f3);
       }},
      {"AMTOR", [&] { return koba::OpMode == 'A' && s.CommandFrom(f3).size() >= 8; }, [] {}},
  };
  ASSERT_TRUE(s.RunAllSteps());
  EXPECT_EQ(s.CommandTextFrom(f4), "<1B>AM<0D><1B>BAU 50<0D>");
  EXPECT_EQ(s.CommandTones(f4), "PSP");
  EXPECT_EQ(koba::RttyBaud, 50);
  EXPECT_EQ(s.CommandTextFrom(f4_again), "") << "F4 in RTTY";
  EXPECT_EQ(s.CommandTones(f4_again), "");
  EXPECT_EQ(s.CommandTextFrom(f3), "<1B><1B>PT<0D>AM<0D>");
  EXPECT_EQ(s.CommandTones(f3), "PSSPPS");
  std::vector<Sent> bytes = s.CommandFrom(f3);
  EXPECT_GE(Gap(bytes, '\x0D', 'A'), 680u + 170u) << "four flush pauses and a flush after PT";
  EXPECT_EQ(koba::StandbyMode, 'A');
}

// F6 in PACTOR: "L 1" without ESC, off with ESC "L 0"; in AMTOR "MON", off with "dd" and ESC.
TEST(ModeCommands, F6ListensOnAndOff) {
  struct Case {
    const char* what;
    bool amtor;
    std::string on, off;
  } cases[] = {
      {"PACTOR", false, "L 1<0D>", "<1B>L 0<0D>"},
      {"AMTOR", true, "<1B>MON<0D>", "<1B>dd<0D><1B>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    uint64_t on = 0, off = 0;
    char state_on = 0;
    s.steps = {
        {"standby", [&] { return s.Standby(); }, [&] { if (c.amtor) s.host.Press(keys::F(3)); }},
        s.Settle(3000),
        {"the mode", [&] { return koba::OpMode == (c.amtor ? 'A' : 'P') && koba::LinkState == 'S'; },
         [&] {
           s.PressCommand(keys::F(6), on);
         }},
        {"listening, as the stand-in reports",
         [&] { return ptcsim::StatusLink(s.peer.controller().Status()) == ptcsim::LinkCode::kListen &&
                      s.host.NowMs() > on + 3000; },
         [&] {
           state_on = koba::LinkState;
           s.PressCommand(keys::F(6), off);
         }},
        {"standby again", [&] { return s.host.NowMs() > off + 3000; }, [] {}},
    };
    ASSERT_TRUE(s.RunAllSteps());
    EXPECT_EQ(s.CommandTextFrom(on), c.on);
    EXPECT_EQ(state_on, 'L');
    EXPECT_EQ(s.CommandTextFrom(off), c.off);
    EXPECT_EQ(s.CommandTones(off), "") << "the command itself plays nothing";
    EXPECT_EQ(koba::LinkState, 'S');
    EXPECT_EQ(ptcsim::StatusLink(s.peer.controller().Status()), ptcsim::LinkCode::kStandby);
  }
}

// Alt-F7 sends unproto at 200 Bd in PACTOR; outside PACTOR it only sets Unproto200, which the
// next F7 clears before it sends FEC.
TEST(ModeCommands, AltF7IsUnprotoAt200BdOnlyInPactor) {
  Session s;
  uint64_t alt_pactor = 0, f7_pactor = 0, alt_amtor = 0, f7_amtor = 0;
  bool unproto200_in_amtor = false;
  s.wanted = {"Unpro(H)"};
  s.steps = {
      {"standby", [&] { return s.Standby(); },
       [&] {
         s.PressCommand(keys::AltF(7), alt_pactor);
       }},
      {"sending unproto", [&] { return s.seen.count("Unpro(H)") > 0; },
       [&] {
         s.PressCommand(keys::F(7), f7_pactor);
       }},
      {"standby", [&] { return koba::LinkState == 'S' && s.host.NowMs() > f7_pactor + 2000; },
       [&] { s.host.Press(keys::F(3)); }},
      s.Settle(3000),
      {"AMTOR", [&] { return koba::OpMode == 'A' && koba::LinkState == 'S'; },
       [&] {
         s.PressCommand(keys::AltF(7), alt_amtor);
       }},
      {"Alt-F7 taken", [&] { return s.host.NowMs() > alt_amtor + 500; },
       [&] {
         unproto200_in_amtor = koba::Unproto200;
         s.PressCommand(keys::F(7), f7_amtor);
       }},
      {"FEC", [&] { return s.PolledSince(f7_amtor); }, [] {}},
  };
  ASSERT_TRUE(s.RunAllSteps());
  EXPECT_EQ(s.CommandTextFrom(alt_pactor), "<1B>U 2<0D>");
  EXPECT_EQ(s.CommandTextFrom(f7_pactor), "<1B>dd<0D>");
  EXPECT_EQ(s.CommandTextFrom(alt_amtor), "") << "Alt-F7 in AMTOR sends nothing";
  EXPECT_TRUE(unproto200_in_amtor);
  EXPECT_EQ(s.CommandTextFrom(f7_amtor), "<1B>FEC<0D>");
  EXPECT_FALSE(koba::Unproto200);
  EXPECT_EQ(koba::LinkState, 'U');
}

// The first Alt-F2 asks the controller and captures its page; the second shows the captured
// page at once, in any state, even after a window of the main screen (the F5 prompt) used the
// save page the design keeps it in.
TEST(ModeCommands, AltF2ASecondTimeShowsTheCapturedPage) {
  Session s;
  uint64_t first = 0, second = 0;
  std::string first_page, second_page;
  auto page_up = [&] { return s.host.ScreenText().find("Any key please") != std::string::npos; };
  s.steps = {
      {"standby", [&] { return s.Standby(); },
       [&] {
         s.PressCommand(keys::AltF(2), first);
       }},
      {"the controller's page", page_up,
       [&] {
         first_page = s.host.ScreenText();
         s.host.Press(keys::Char('x'));
       }},
      {"back", [&] { return !page_up(); },
       [&] {
         s.host.Press(keys::F(5));  // the call prompt, saved into page 2, and cancelled
         s.host.Press(keys::kEsc);
         s.host.Press(keys::F(3));
       }},
      {"AMTOR", [&] { return koba::OpMode == 'A' && koba::LinkState == 'S'; },
       [&] {
         s.host.Press(keys::F(6));
       }},
      {"listening", [&] { return koba::LinkState == 'L'; },
       [&] {
         s.PressCommand(keys::AltF(2), second);
       }},
      {"the captured page", page_up,
       [&] {
         second_page = s.host.ScreenText();
         s.host.Press(keys::Char('x'));
       }},
      {"back again", [&] { return !page_up(); }, [] {}},
  };
  ASSERT_TRUE(s.RunAllSteps());
  EXPECT_EQ(s.CommandTextFrom(first).substr(0, 8), "help<0D>");
  EXPECT_NE(first_page.find("HELP            this list"), std::string::npos) << first_page;
  EXPECT_EQ(second_page, first_page);
  EXPECT_LT(s.step_ms[5] - second, 1000u) << "shown at once, without the controller";
  const std::string sent = s.host.Sent();
  EXPECT_EQ(sent.find("help\r"), sent.rfind("help\r")) << "the controller asked once";
  EXPECT_TRUE(s.messages.empty()) << s.messages.front();
}

// Refusals: the message, and nothing sent.
TEST(ModeCommands, RefusalsShowTheirMessageAndSendNothing) {
  struct Case {
    const char* what;
    std::vector<pc::KeyEvent> before;  // keys, each after the state has settled
    pc::KeyEvent key;
    std::string message;
  } cases[] = {
      {"F9 in AMTOR", {keys::F(3)}, keys::F(9), "Only when STANDBY Pactor !"},
      {"F7 while listening", {keys::F(6)}, keys::F(7), "Switch to  STB  first !"},
      {"F4 while sending unproto", {keys::F(7)}, keys::F(4), "Switch  UNPROTO OFF  first !"},
      {"F2 in FEC", {keys::F(3), keys::F(7)}, keys::F(2), "Switch  FEC  OFF first !"},
      {"F3 in unproto", {keys::F(7)}, keys::F(3), "Switch UNPROTO OFF first !"},
      {"Alt-F2 in AMTOR", {keys::F(3)}, keys::AltF(2), "Switch to Pactor first !"},
      {"Alt-F3 in PACTOR", {}, keys::AltF(3), "Switch to AMTOR STB first !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    uint64_t at = 0;
    size_t done = 0;
    s.steps.push_back({"standby", [&] { return s.Standby(); }, [] {}});
    for (const auto& k : c.before)
      s.steps.push_back({"before", [&] { return s.host.NowMs() > s.step_ms.back() + 3000; },
                         [&s, k] { s.host.Press(k); }});
    s.steps.push_back({"the key", [&] { return s.host.NowMs() > s.step_ms.back() + 3000; },
                       [&] {
                         s.PressCommand(c.key, at);
                       }});
    s.steps.push_back({"shown", [&] { return !s.messages.empty(); }, [] {}});
    s.steps.push_back({"the message's time", [&] { return s.host.NowMs() > s.step_ms.back() + 3000; },
                       [&] { done = s.CommandFrom(at).size(); }});
    ASSERT_TRUE(s.RunAllSteps());
    EXPECT_EQ(s.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(done, 0u) << s.CommandTextFrom(at);
    EXPECT_EQ(s.CommandTones(at), "PwP") << "the warning";
  }
}

// Ctrl-F2 acts in PACTOR only, Ctrl-F3 in AMTOR only: "SPP" twice, then ESC "DD".
TEST(ModeCommands, HardDisconnectOnlyInItsMode) {
  Session s;
  uint64_t ctrl_f3 = 0, ctrl_f2 = 0;
  s.steps = {
      {"standby", [&] { return s.Standby(); },
       [&] {
         s.PressCommand(keys::CtrlF(3), ctrl_f3);
       }},
      {"nothing", [&] { return s.host.NowMs() > ctrl_f3 + 1000; },
       [&] {
         s.PressCommand(keys::CtrlF(2), ctrl_f2);
       }},
      {"sent", [&] { return s.CommandFrom(ctrl_f2).size() >= 4; }, [] {}},
  };
  ASSERT_TRUE(s.RunAllSteps());
  EXPECT_EQ(s.CommandTextFrom(ctrl_f3), "");
  EXPECT_EQ(s.CommandTones(ctrl_f3), "");
  EXPECT_EQ(s.CommandTextFrom(ctrl_f2), "<1B>DD<0D>");
  EXPECT_EQ(s.CommandTones(ctrl_f2), "SPPSPP");
}

// F9 lists the controller's parameters in the receive window.
TEST(ModeCommands, F9ShowsTheParameterList) {
  Session s;
  uint64_t f9 = 0;
  s.wanted = {"PTC parameters", "Firmware:   V.2.1"};
  s.steps = {
      {"standby", [&] { return s.Standby(); },
       [&] {
         s.PressCommand(keys::F(9), f9);
       }},
      {"shown", [&] { return s.seen.size() == 2; }, [] {}},
  };
  ASSERT_TRUE(s.RunAllSteps());
  EXPECT_EQ(s.CommandTextFrom(f9), "show all<0D>");
}

}  // namespace
