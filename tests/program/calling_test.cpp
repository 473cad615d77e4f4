// Calling a station (F5) and the partner's call (Alt-K), in whole runs against the stand-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/test/keys.h"
#include "link/receive_stream.h"
#include "operation/calling.h"
#include "program/session_fixture.h"

namespace {

using sessiontest::Session;
namespace keys = testhost::keys;

// F5 with the keys typed into its prompt: what goes on the wire, the message, the state.
TEST(Calling, TheCallPrompt) {
  // With a LastCall, F5 first asks a question that a single key can answer: Return repeats the
  // call, Space or Esc drops it. The same input can therefore end differently: one letter and
  // Return is a call when LastCall is empty, but a cancel when it is not.
  struct Case {
    const char* what;
    bool amtor;         // F3 first
    bool listen;        // F6 first
    std::string last;   // LastCall before F5
    std::vector<pc::KeyEvent> keys;  // into the prompt
    // Counted from F5 on, with control bytes as hex in brackets. The "dd" of the listen row is
    // thus sent by F5 itself, before the prompt is answered.
    std::string sent;   // the command's bytes
    std::string message;
    // Each cancelled or refused row leaves both calls empty, even where LastCall was set before.
    std::string last_after, partner_after;
    // 'C' once a call has gone out, 'S' when nothing was called.
    char state_after;
  } cases[] = {
      {"without LastCall a one-character call is sent", false, false, "",
       {keys::Char('d'), keys::kEnter}, "<1B>CLR<0D>C D<0D>", "", "D", "D", 'C'},
      {"Return calls LastCall again", false, false, "XX1XX", {keys::kEnter},
       "<1B>CLR<0D>C XX1XX<0D>", "", "XX1XX", "XX1XX", 'C'},
      {"Space cancels and clears LastCall", false, false, "XX1XX", {keys::kSpace}, "", "", "", "", 'S'},
      {"Esc cancels", false, false, "XX1XX", {keys::kEsc}, "", "", "", "", 'S'},
      {"with LastCall one letter and Return cancel", false, false, "XX1XX",
       {keys::Char('k'), keys::kEnter}, "", "", "", "", 'S'},
      {"with LastCall a new call replaces it", false, false, "XX1XX",
       {keys::Char('d'), keys::Char('k'), keys::Char('7'), keys::kEnter}, "<1B>CLR<0D>C DK7<0D>", "",
       "DK7", "DK7", 'C'},
      {"other keys at the question are ignored", false, false, "XX1XX",
       {keys::Char('-'), keys::F(1), keys::kTab, keys::kEnter}, "<1B>CLR<0D>C XX1XX<0D>", "",
       "XX1XX", "XX1XX", 'C'},
      {"in listen, dd first, even when cancelled", false, true, "", {keys::kEsc},
       "<1B>dd<0D>", "", "", "", 'S'},
      {"AMTOR: a SelCall of 4 letters, after one more ESC", true, false, "",
       {keys::Char('d'), keys::Char('a'), keys::Char('b'), keys::Char('c'), keys::kEnter},
       "<1B>CLR<0D><1B>C DABC<0D>", "", "DABC", "DABC", 'C'},
      {"AMTOR: 5 characters", true, false, "",
       {keys::Char('d'), keys::Char('a'), keys::Char('b'), keys::Char('c'), keys::Char('d'), keys::kEnter},
       "", "SelCall has no 4 Characters !", "", "", 'S'},
      {"AMTOR: cancelled", true, false, "XX1XX", {keys::kSpace}, "", "SelCall has no 4 Characters !",
       "", "", 'S'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    uint64_t f5 = 0;
    char state = 0;
    std::string last, partner;
    s.steps = {
        {"standby", [&] { return s.Standby(); },
         [&] {
           if (c.amtor) s.host.Press(keys::F(3));
           if (c.listen) s.host.Press(keys::F(6));
         }},
        {"the mode", [&] { return s.host.NowMs() > s.step_ms.back() + 3000; },
         [&] {
           // Set in the same step as F5, after the mode keys have had three seconds to work, so
           // that a change of mode cannot disturb the value under test.
           koba::LastCall = c.last;
           s.PressCommand(keys::F(5), f5);
           // The keys are queued right behind F5 and wait there until the prompt reads them.
           for (const auto& k : c.keys) s.host.Press(k);
         }},
        {"done", [&] { return s.PolledSince(f5) && s.host.KeysWaiting() == 0; },
         [&] {
           // Copied at the moment the keys are used up and the program has polled again, so the
           // state is that of the call just made, before any later answer or timeout.
           state = koba::LinkState;
           last = koba::LastCall;
           partner = koba::PartnerCall;
         }},
    };
    // Stops the whole test on failure, since the copies below would then still hold their initial
    // values.
    ASSERT_TRUE(s.RunAllSteps());
    EXPECT_EQ(s.CommandTextFrom(f5), c.sent);
    // Compares the full list, so a second or unexpected message fails as well. In the cancelled
    // AMTOR row the SelCall message does appear, because the empty call has no four characters
    // either.
    EXPECT_EQ(s.messages, c.message.empty() ? std::vector<std::string>{}
                                           : std::vector<std::string>{c.message});
    EXPECT_EQ(last, c.last_after);
    EXPECT_EQ(partner, c.partner_after);
    EXPECT_EQ(state, c.state_after);
  }
}

// F5 does nothing while a call runs, and refuses in RTTY and in a link.
TEST(Calling, F5WhileCallingInRttyAndConnected) {
  // Three states in which F5 may neither open its prompt nor send anything. Only the running call
  // is passed over in silence; the other two give a message.
  struct Case {
    const char* what;
    std::vector<pc::KeyEvent> before;
    std::string message;
  } cases[] = {
      {"calling", {keys::F(5), keys::Char('x'), keys::Char('x'), keys::kEnter}, ""},
      {"RTTY", {keys::F(4), keys::kEnter}, "NOT when RTTY !  Use F7"},
      {"connected", {keys::F(5), keys::Char('d'), keys::Char('l'), keys::Char('1'), keys::Char('a'),
                     keys::Char('b'), keys::Char('c'), keys::kEnter},
       "NOT while CONNECT , FEC or Unproto !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    uint64_t f5 = 0;
    bool prompt = false;
    s.steps = {
        {"standby", [&] { return s.Standby(); },
         [&] {
           for (const auto& k : c.before) s.host.Press(k);
         }},
        {"the state", [&] { return s.host.NowMs() > s.step_ms.back() + 8000; },
         [&] {
           // In two rows this is the second F5. Its time is kept in f5, so the command of the
           // first call does not count as sent by this one.
           s.PressCommand(keys::F(5), f5);
         }},
        {"F5 taken", [&] { return s.host.NowMs() > f5 + 1000; },
         [&] { prompt = s.host.ScreenText().find("Connect to:") != std::string::npos; }},
        {"the message's time", [&] { return s.host.NowMs() > f5 + 3000; }, [] {}},
    };
    ASSERT_TRUE(s.RunAllSteps());
    EXPECT_EQ(s.CommandTextFrom(f5), "");
    EXPECT_FALSE(prompt);
    EXPECT_EQ(s.messages, c.message.empty() ? std::vector<std::string>{}
                                           : std::vector<std::string>{c.message});
  }
}

// Alt-K: an empty entry keeps the partner's call; an entry replaces it, in capitals.
TEST(Calling, AltKEditsThePartnersCall) {
  // The partner's call is DL1ABC at the start of each row, so an unchanged result shows that the
  // entry was discarded.
  struct Case {
    const char* what;
    std::vector<pc::KeyEvent> keys;
    std::string partner;
  } cases[] = {
      {"empty", {keys::kEnter}, "DL1ABC"},
      {"Esc", {keys::Char('x'), keys::kEsc}, "DL1ABC"},
      {"a new call", {keys::Char('d'), keys::Char('k'), keys::Char('7'), keys::Char('x'), keys::Char('y'),
                      keys::kEnter}, "DK7XY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    uint64_t alt_k = 0;
    std::string shown;
    s.steps = {
        {"standby", [&] { return s.Standby(); },
         [&] {
           // Set before Alt-K is pressed, because the prompt shows the present call.
           koba::PartnerCall = "DL1ABC";
           s.PressCommand(keys::Alt('k'), alt_k);
         }},
        {"the prompt",
         [&] {
           // Waits for the prompt itself, with the old call in it, rather than for a fixed time;
           // keys pressed sooner could be taken as commands.
           return s.host.ScreenText().find("Call of your QSO partner  <DL1ABC>?") != std::string::npos;
         },
         [&] {
           for (const auto& k : c.keys) s.host.Press(k);
         }},
        {"done", [&] { return s.host.KeysWaiting() == 0 && s.host.NowMs() > s.step_ms.back() + 200; },
         [&] { shown = koba::PartnerCall; }},
    };
    ASSERT_TRUE(s.RunAllSteps());
    // The keys are typed in small letters, so the third row also proves the change to capitals.
    EXPECT_EQ(shown, c.partner);
    // Alt-K changes only the program's own record of the partner.
    EXPECT_EQ(s.CommandTextFrom(alt_k), "") << "nothing is sent";
  }
}

}  // namespace
