// The main loop and the keyboard dispatch, as whole-program runs on the test host.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "core/main_loop.h"
#include "core/startup.h"
#include "files/viewer.h"
#include "link/command_channel.h"
#include "pc/clock.h"
#include "host/test/keys.h"
#include "link/command_channel.h"
#include "link/receive_stream.h"
#include "link/serial_port.h"
#include "program/core_fixture.h"
#include "screen/status_line.h"
#include "screen/text_windows.h"
#include "screen/video.h"

namespace {

using coretest::CoreRun;
using coretest::kSetUpEndMs;
using testhost::RunResult;
using testhost::Visible;
namespace keys = testhost::keys;

constexpr uint64_t kReadyMs = 12000;  // set up, first status report in

struct EnterCase {
  const char* name;
  uint8_t status;
  bool dumb;
  bool lf_echoed;
};
void PrintTo(const EnterCase& c, std::ostream* os) { *os << c.name; }

class EnterTest : public ::testing::TestWithParam<EnterCase> {};

TEST_P(EnterTest, SendsCrAndEchoesTheLfByTheRule) {
  const EnterCase& c = GetParam();
  CoreRun run;
  run.peer.status = [&c](uint64_t) { return c.status; };
  if (c.dumb) run.host.PressAt(kReadyMs - 500, keys::F(10));
  run.host.TypeAt(kReadyMs, "abc\r");
  uint8_t col = 0, row = 0;
  run.host.StopWhen([&] {
    if (run.host.NowMs() < kReadyMs - 1) {
      col = koba::TxCol;
      row = koba::TxRow;
    }
    return false;
  });
  run.host.StopAt(kReadyMs + 1000);
  run.Go();
  EXPECT_EQ(Visible(run.SentTextFrom(kReadyMs, true)), "abc<0D>") << "an LF is never sent";
  EXPECT_EQ(koba::KeyChar, 0x0A) << "the LF was handled on the pass after the CR";
  EXPECT_EQ(koba::PendingKeys.count, 0);
  EXPECT_EQ(run.host.Text(col, row, 3), "abc");
  EXPECT_EQ(koba::TxCol, col) << "CR returns to the line's start";
  EXPECT_EQ(koba::TxRow, c.lf_echoed ? row + 1 : row);
}

INSTANTIATE_TEST_SUITE_P(
    States, EnterTest,
    ::testing::Values(EnterCase{"PactorStandby", coretest::kStandbyIdle, false, false},
                      EnterCase{"Connected", coretest::kConnectedTraf, false, true},
                      EnterCase{"DumbTerminal", coretest::kStandbyIdle, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MainLoop, ReadKeyCodeQueuesOneLfAfterEnterDiscardingWhatWaited) {
  CoreRun run;
  run.host.StopAt(kReadyMs);
  run.Go();
  run.host.StopAt(kReadyMs + 1000);
  koba::PendingKeys.count = 0;
  koba::PushPendingKey('x');
  run.host.Press(testhost::keys::kEnter);
  koba::ReadKeyCode();
  EXPECT_EQ(koba::KeyChar, '\r');
  EXPECT_EQ(koba::KeyScan, 0);
  ASSERT_EQ(koba::PendingKeys.count, 1);
  EXPECT_EQ(koba::PendingKeys.chars[0], '\n');
  run.host.Press(keys::F(1));
  koba::ReadKeyCode();
  EXPECT_EQ(koba::KeyChar, 0);
  EXPECT_EQ(koba::KeyScan, 0x3B);
  EXPECT_EQ(koba::PendingKeys.count, 1);
}

TEST(MainLoop, PendingKeysAreTakenLastInFirstOut) {
  CoreRun run;
  bool queued = false;
  run.host.StopWhen([&] {
    if (!queued && run.host.NowMs() >= kReadyMs) {
      koba::PushPendingKey('a');
      koba::PushPendingKey('b');
      queued = true;
    }
    return false;
  });
  // Queued by the program itself in the real run; here from outside, so taken at the next
  // pass, after the idle sleep that was under way.
  run.host.StopAt(kReadyMs + 1000);
  run.Go();
  EXPECT_EQ(Visible(run.SentTextFrom(kReadyMs, true)), "ba");
}

TEST(MainLoop, OrdinaryKeysAreIgnoredWhileListeningAndTheStatusIsPolledEveryPass) {
  CoreRun run;
  run.peer.status = [](uint64_t) { return coretest::kListenIdle; };
  run.host.TypeAt(kReadyMs, "xyz\r");
  run.host.StopAt(kReadyMs + 2000);
  run.Go();
  EXPECT_EQ(koba::LinkState, 'L');
  EXPECT_EQ(Visible(run.SentTextFrom(kReadyMs, true)), "");
  EXPECT_EQ(run.host.ScreenText().find("xyz"), std::string::npos);
  // Every pass polls: one request per report handled (its 170 ms pause and paced reads).
  EXPECT_GE(run.StatusRequests(kReadyMs, kReadyMs + 2000), 6u);
}

TEST(MainLoop, InStandbyEveryHundredAndFirstPassPolls) {
  CoreRun run;
  run.host.StopAt(kReadyMs + 10000);
  run.Go();
  std::vector<uint64_t> polls;
  for (const auto& b : run.SentFrom(kReadyMs))
    if (b.byte == 0x1E) polls.push_back(b.us / 1000);
  ASSERT_GE(polls.size(), 3u);
  // A standby report costs about 200 ms (its 170 ms pause and the paced reads; no flush while
  // standby goes on); then come 100 passes that find nothing and wait at most 5 ms each.
  for (size_t i = 1; i < polls.size(); ++i) {
    EXPECT_GE(polls[i] - polls[i - 1], 650u) << i;
    EXPECT_LE(polls[i] - polls[i - 1], 800u) << i;
  }
}

TEST(MainLoop, DumbTerminalModeAllowsOnlyTheFirstTable) {
  CoreRun run;
  run.host.PressAt(kReadyMs, keys::F(10));
  run.host.PressAt(kReadyMs + 100, keys::Alt('u'));  // second table: nothing
  run.host.PressAt(kReadyMs + 200, keys::Alt('w'));
  bool dumb_upper = true, dumb_word_out = true;
  uint8_t corner = 0;
  run.host.StopWhen([&] {
    if (corner == 0 && run.host.NowMs() >= kReadyMs + 1000) {
      dumb_upper = koba::UpperCaseAmtor;
      dumb_word_out = koba::WordOut;
      corner = run.host.Char(75, 1);
    }
    return false;
  });
  run.host.PressAt(kReadyMs + 3000, keys::F(10));
  run.host.PressAt(kReadyMs + 3100, keys::Alt('u'));
  run.host.PressAt(kReadyMs + 3200, keys::Alt('w'));
  run.host.StopAt(kReadyMs + 4000);
  run.Go();
  EXPECT_FALSE(dumb_upper);
  EXPECT_FALSE(dumb_word_out);
  EXPECT_EQ(corner, 0xCD);
  EXPECT_EQ(run.StatusRequests(kReadyMs + 1, kReadyMs + 3000), 0u) << "no polls in dumb mode";
  EXPECT_FALSE(koba::DumbTerminal);
  EXPECT_TRUE(koba::UpperCaseAmtor);
  EXPECT_TRUE(koba::WordOut);
  EXPECT_EQ(run.host.Text(75, 1, 3), " U ");
}

struct ConfirmCase {
  const char* name;
  pc::KeyEvent answer;
  RunResult::End end;
  const char* sent;  // after the Alt-X, status requests left out
};
void PrintTo(const ConfirmCase& c, std::ostream* os) { *os << c.name; }

class ConfirmTest : public ::testing::TestWithParam<ConfirmCase> {};

TEST_P(ConfirmTest, AltXAsksAndTheAnswerDecides) {
  const ConfirmCase& c = GetParam();
  CoreRun run;
  run.host.PressAt(kReadyMs, keys::Alt('x'));
  run.host.PressAt(kReadyMs + 1000, c.answer);
  std::string row_before;
  bool asked = false;
  run.host.StopWhen([&] {
    if (run.host.NowMs() < kReadyMs) row_before = run.host.RowText(10);
    asked |= run.host.Text(27, 10, 26) == " Please confirm  Y or N : ";
    return false;
  });
  run.host.StopAt(kReadyMs + 3000);
  RunResult r = run.Go();
  EXPECT_TRUE(asked);
  EXPECT_EQ(r.end, c.end) << r.Describe();
  EXPECT_EQ(Visible(run.SentTextFrom(kReadyMs, true)), c.sent);
  if (c.end == RunResult::End::kStopped) {
    EXPECT_EQ(run.host.RowText(10), row_before) << "the confirmation's area is restored";
    EXPECT_TRUE(koba::PortIsOpen());
  } else {
    EXPECT_EQ(run.code, 0);
    EXPECT_FALSE(koba::PortIsOpen());
    EXPECT_EQ(run.host.RowText(1), std::string(80, ' '));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ConfirmTest,
    ::testing::Values(
        ConfirmCase{"N", keys::Char('n'), RunResult::End::kStopped, ""},
        ConfirmCase{"OtherExtendedKey", keys::F(1), RunResult::End::kStopped, ""},
        ConfirmCase{"Y", keys::Char('Y'), RunResult::End::kReturned, "<1B>PT<0D><1B>reset<0D>"},
        ConfirmCase{"AltXQuickEnding", keys::Alt('x'), RunResult::End::kReturned, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct KeyBarCase {
  const char* name;
  uint64_t after_poll_ms;  // the key comes this long after a status request went out
  bool shown;
};
void PrintTo(const KeyBarCase& c, std::ostream* os) { *os << c.name; }

class AltF1Test : public ::testing::TestWithParam<KeyBarCase> {};

TEST_P(AltF1Test, ShowsTheKeyBarOnlyWhileNoInputWaits) {
  CoreRun run;
  // A key that comes while the status request is being sent finds the controller's answer
  // waiting at the next pass; one that comes after the answer was handled finds nothing.
  // The key is timed from the first status request after kReadyMs, as a key from the terminal
  // comes whenever the operator types it (it wakes the program's idle sleep).
  bool timed = false, pressed = false;
  run.host.StopWhen([&] {
    if (timed || run.host.NowMs() < kReadyMs) return false;
    uint64_t last_poll_us = 0;
    for (const auto& w : run.host.Wire())
      if (w.dir == testhost::WireByte::Dir::kToPeer && w.byte == 0x1E) last_poll_us = w.sent_us;
    if (last_poll_us >= kReadyMs * 1000) {
      timed = true;
      run.host.At(last_poll_us / 1000 + GetParam().after_poll_ms, [&] {
        run.host.Press(keys::AltF(1));
        pressed = true;
      });
    }
    return false;
  });
  run.host.StopAt(kReadyMs + 5000);
  run.Go();
  ASSERT_TRUE(pressed);
  EXPECT_EQ(koba::KeyBarShown, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, AltF1Test,
    ::testing::Values(KeyBarCase{"WhileInputWaits", 1, false},
                      KeyBarCase{"Idle", 400, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MainLoop, ClockIsDrawnInTheTopBorder) {
  CoreRun run;
  run.host.SetStartTime(pc::DateTime{1996, 3, 4, 0, 9, 4, 58, 0});
  run.host.StopAt(kReadyMs + 1000);  // 09:05:10
  run.Go();
  EXPECT_EQ(run.host.Text(22, 1, 7), " 09:05 ");
  EXPECT_EQ(koba::LastClockText, "09:05");
}

struct BlankCase {
  const char* name;
  uint8_t start_hour;
  uint8_t blank_time;   // minutes
  uint64_t blank_ms;    // when the screen goes dark
};
void PrintTo(const BlankCase& c, std::ostream* os) { *os << c.name; }

class BlankTest : public ::testing::TestWithParam<BlankCase> {};

TEST_P(BlankTest, BlanksAfterTheIdleMinutesAndWakesOnAKey) {
  const BlankCase& c = GetParam();
  CoreRun run;
  run.host.SetStartTime(pc::DateTime{1996, 3, 4, 0, c.start_hour, 54, 0, 0});
  run.host.PressAt(60'000, keys::Alt('r'));  // the first key, at hh:55:00
  run.host.PressAt(c.blank_ms + 40'000, keys::Alt('t'));
  uint64_t blanked_at = 0, woken_at = 0;
  run.host.StopWhen([&] {
    if (run.host.NowMs() >= kReadyMs) koba::Settings.BlankTime = c.blank_time;
    bool on = run.host.Screen().RefreshOn();
    if (!on && blanked_at == 0) blanked_at = run.host.NowMs();
    if (on && blanked_at != 0 && woken_at == 0) woken_at = run.host.NowMs();
    return false;
  });
  run.host.SetTimeLimit(c.blank_ms + 60'000);
  run.host.StopAt(c.blank_ms + 41'000);
  run.Go();
  EXPECT_GE(blanked_at, c.blank_ms);
  EXPECT_LT(blanked_at, c.blank_ms + 1000);
  EXPECT_GE(woken_at, c.blank_ms + 40'000);
  EXPECT_LT(woken_at, c.blank_ms + 40'500);
  EXPECT_EQ(koba::IdleMinutes, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Times, BlankTest,
    ::testing::Values(BlankCase{"AcrossTheHour", 11, 10, 660'000},          // 12:05
                      BlankCase{"AcrossMidnight", 23, 10, 660'000},         // 00:05
                      BlankCase{"LongerThanAnHour", 11, 90, 91 * 60'000}),  // 13:25
    [](const auto& info) { return std::string(info.param.name); });

TEST(MainLoop, NeverBlanksBeforeTheFirstKey) {
  CoreRun run;
  run.host.StopAt(30 * 60'000);
  run.Go();
  EXPECT_TRUE(run.host.Screen().RefreshOn());
}

// A refused Esc never reaches the wire, not even with the next word in word-out mode; an Esc
// typed in a word-out link goes out once, after the word typed before it and ahead of the
// word typed after it.
struct EscCase {
  const char* name;
  uint8_t status;
  bool unproto;   // LinkState 'U', as F7 leaves it; the unproto report keeps it
  bool word_out;  // switched on for the case (an AMTOR link switches it on itself)
  const char* typed;
  const char* sent;
};
void PrintTo(const EscCase& c, std::ostream* os) { *os << c.name; }

class EscTest : public ::testing::TestWithParam<EscCase> {};

TEST_P(EscTest, RefusedEscSendsNothingAndAnEscIsNeverPartOfAWord) {
  const EscCase& c = GetParam();
  CoreRun run;
  run.peer.status = [&c](uint64_t) { return c.status; };
  run.host.TypeAt(kReadyMs, c.typed, 50);
  bool refused = false, set = false;
  run.host.StopWhen([&] {
    if (!set && run.host.NowMs() >= kReadyMs - 500) {
      if (c.unproto) koba::LinkState = 'U';
      if (c.word_out) koba::WordOut = true;
      set = true;
    }
    refused |= run.host.RowText(25).find("Switch for command mode to STANDBY first") !=
               std::string::npos;
    return false;
  });
  run.host.StopAt(kReadyMs + 4000);
  run.Go();
  EXPECT_EQ(refused, c.unproto);
  EXPECT_EQ(Visible(run.SentTextFrom(kReadyMs, true)), c.sent);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, EscTest,
    ::testing::Values(EscCase{"Unproto", 0x43, true, false, "\x1B", ""},
                      EscCase{"UnprotoWordOut", 0x43, true, true, "\x1B" "ab ", "ab "},
                      EscCase{"AmtorLink", 0x12, false, false, "\x1B" "D\r", "<1B>D<0D>"},
                      // A word begun for the station goes out as text before the Esc; the
                      // command holds only what follows it.
                      EscCase{"AmtorLinkWordBeforeEsc", 0x12, false, false, "he\x1B" "D\r",
                              "he<1B>D<0D>"},
                      EscCase{"UnprotoWordOutWordBeforeRefusedEsc", 0x43, true, true,
                              "he\x1B" "llo ", "hello "}),
    [](const auto& info) { return std::string(info.param.name); });

// Alt-W holds for the rest of a link: the status reports that follow do not undo it.
TEST(MainLoop, AltWHoldsDuringALink) {
  CoreRun run;
  run.peer.status = [](uint64_t) { return coretest::kConnectedTraf; };  // a PACTOR link
  run.host.PressAt(kReadyMs, keys::Alt('w'));
  run.host.TypeAt(kReadyMs + 100, "ab", 50);
  run.host.TypeAt(kReadyMs + 3000, " ");
  bool word_out_held = false;
  std::string sent_before_blank = "?";
  run.host.At(kReadyMs + 2900, [&] {
    word_out_held = koba::WordOut;
    sent_before_blank = run.SentTextFrom(kReadyMs, true);
  });
  run.host.StopAt(kReadyMs + 4000);
  run.Go();
  EXPECT_GE(run.StatusRequests(kReadyMs, kReadyMs + 2900), 2u);
  EXPECT_TRUE(word_out_held);
  EXPECT_EQ(sent_before_blank, "") << "the word waits for its end";
  EXPECT_EQ(run.SentTextFrom(kReadyMs, true), "ab ");
  EXPECT_EQ(run.host.RowText(25).substr(49, 7), " WO On ");
}

// While the controller holds our sending with XOFF, typing waits and goes out in order after
// XON; status requests are not kept for later.
TEST(MainLoop, TypingDuringXoffGoesOutAfterXon) {
  CoreRun run;
  run.peer.SendAt(kReadyMs, "\x13");
  run.host.TypeAt(kReadyMs + 100, "abc12", 50);
  run.peer.SendAt(kReadyMs + 2000, "\x11");
  run.host.TypeAt(kReadyMs + 2500, "xyz", 50);
  run.host.StopAt(kReadyMs + 4000);
  run.Go();
  EXPECT_EQ(run.SentTextFrom(kReadyMs, true), "abc12xyz");
  EXPECT_EQ(run.StatusRequests(kReadyMs + 50, kReadyMs + 2000), 0u) << "no poll during XOFF";
  EXPECT_LE(run.StatusRequests(kReadyMs + 2000, kReadyMs + 2400), 1u) << "no burst of them at XON";
  EXPECT_GE(run.StatusRequests(kReadyMs + 2050, kReadyMs + 4000), 1u);
  EXPECT_EQ(run.host.Text(2, 19, 8), "abc12xyz");
}

// At XON the typing that waited goes out as typing does, a character every CharDelay (10 ms),
// and a new XOFF stops it at once: nothing is sent from its arrival until the next XON.
TEST(MainLoop, WaitingTypingGoesOutPacedAndStopsAtTheNextXoff) {
  CoreRun run;
  run.peer.SendAt(kReadyMs, "\x13");
  run.host.TypeAt(kReadyMs + 100, "abcdefgh", 50);
  run.peer.SendAt(kReadyMs + 2000, "\x11");
  run.peer.SendAt(kReadyMs + 2035, "\x13");  // on the line 1 ms: in force from 2036 ms
  run.peer.SendAt(kReadyMs + 3000, "\x11");
  run.host.StopAt(kReadyMs + 4000);
  run.Go();
  EXPECT_EQ(run.SentTextFrom(kReadyMs, true), "abcdefgh");
  std::vector<coretest::SentByte> sent = run.SentFrom(kReadyMs, true);
  ASSERT_EQ(sent.size(), 8u);
  std::string first, second;
  for (const auto& b : sent) {
    EXPECT_FALSE(b.us >= (kReadyMs + 2036) * 1000 && b.us < (kReadyMs + 3000) * 1000)
        << "sent while stopped: " << b.byte;
    (b.us < (kReadyMs + 3000) * 1000 ? first : second) += static_cast<char>(b.byte);
  }
  EXPECT_EQ(first, "abcd") << "at 2001, 2011, 2021 and 2031 ms";
  for (size_t i = 1; i < sent.size(); ++i) {
    if (sent[i].byte != 'e') {
      EXPECT_GE(sent[i].us - sent[i - 1].us, 10'000u) << sent[i].byte;
    }
  }
}

// When the transmit queue is full too, a key is refused with a message: neither sent nor shown,
// so that what the transmit window shows is what reaches the controller. Typing leaves room for
// the commands: a command key still goes out whole after XON.
TEST(MainLoop, KeysBeyondAFullTransmitQueueAreRefusedVisibly) {
  CoreRun run;
  run.peer.SendAt(kReadyMs, "\x13");
  const size_t typed = koba::TransmitQueueSize + 3;
  run.host.TypeAt(kReadyMs + 100, std::string(typed, 'q'), 30);
  // Every refusal holds its message a while; the command comes once all keys are handled.
  const uint64_t command_ms = kReadyMs + 100 + typed * 30 + 30000;
  run.host.PressAt(command_ms, keys::Alt('t'));  // clears the window, sends ESC CLR CR
  run.peer.SendAt(command_ms + 1000, "\x11");
  bool refused = false;
  size_t shown = 0;
  run.host.StopWhen([&] {
    refused |= run.host.RowText(25).find("PTC buffer full") != std::string::npos;
    if (run.host.NowMs() < command_ms) {
      shown = 0;
      for (int row = 19; row <= 23; ++row) {
        const std::string text = run.host.RowText(row);
        shown += static_cast<size_t>(std::count(text.begin(), text.end(), 'q'));
      }
    }
    return false;
  });
  // After XON the 224 waiting keys and the command go out paced: 10 ms each.
  run.host.StopAt(command_ms + 1000 + 3000);
  run.Go();
  EXPECT_TRUE(refused);
  const std::string typing(koba::TransmitQueueSize - koba::CommandRoom, 'q');
  EXPECT_EQ(Visible(run.SentTextFrom(kReadyMs, true)), typing + "<1B>CLR<0D>");
  EXPECT_EQ(shown, typing.size()) << "only what was taken is shown";
}

// The controller's own text (a command answer, a page) wraps in the transmit window like
// typing, but sends nothing.
TEST(MainLoop, ControllerTextWrapsWithoutSending) {
  CoreRun run;
  std::string line;
  while (line.size() < 75) line += "word ";
  run.peer.SendAt(kReadyMs, "\x01" + line + "\r\n");
  run.host.StopAt(kReadyMs + 3000);
  run.Go();
  EXPECT_EQ(Visible(run.SentTextFrom(kReadyMs, true)), "");
  EXPECT_TRUE(koba::PendingKeys.count == 0);
}

// A real controller announces an incoming link the moment it comes up, often just after it
// answered a poll with standby. However soon after the report the announcement comes, the
// partner's call reaches the status line.
class AnnouncingPeer : public coretest::CorePeer {
 public:
  explicit AnnouncingPeer(uint64_t delay_ms) : delay_ms_(delay_ms) {
    status = [this](uint64_t ms) {
      return ms >= up_ms_ ? coretest::kConnectedTraf : coretest::kStandbyIdle;
    };
  }
  void Receive(uint8_t byte, uint64_t now_us, testhost::PeerLink& link) override {
    CorePeer::Receive(byte, now_us, link);
    const uint64_t ms = now_us / 1000;
    if (byte == 0x1E && up_ms_ == kNone && ms >= kReadyMs + 1000) {
      up_ms_ = ms + delay_ms_;
      SendAt(up_ms_, "\x02*** CONNECTED TO DK5XY\r");
    }
  }
  static constexpr uint64_t kNone = ~uint64_t{0};
  uint64_t up_ms_ = kNone;

 private:
  uint64_t delay_ms_;
};

class AnnounceDelayTest : public ::testing::TestWithParam<uint64_t> {};

TEST_P(AnnounceDelayTest, CallOfALinkAnnouncedAfterAStandbyReportIsKept) {
  CoreRun run;
  AnnouncingPeer peer(GetParam());
  run.host.AttachPeer(1, peer);
  run.host.StopAt(kReadyMs + 5000);
  run.Go();
  ASSERT_NE(peer.up_ms_, AnnouncingPeer::kNone);
  EXPECT_EQ(koba::LinkState, 'K');
  EXPECT_EQ(koba::PartnerCall, "DK5XY");
  EXPECT_EQ(run.host.Text(27, 25, 8), " DK5XY  ") << "on the status line";
}

INSTANTIATE_TEST_SUITE_P(Delays, AnnounceDelayTest, ::testing::Values(50, 150, 250, 350, 450),
                         [](const auto& info) { return std::to_string(info.param) + "ms"; });

TEST(MainLoop, AltCOnlyInStandby) {
  CoreRun run;
  run.peer.status = [](uint64_t ms) {
    return ms < 13000 ? coretest::kConnectedTraf : coretest::kStandbyIdle;
  };
  run.host.PressAt(kReadyMs, keys::Alt('c'));   // connected: refused
  run.host.PressAt(15000, keys::Alt('c'));      // standby: the installation screen
  run.host.PressAt(15500, keys::kEsc);          // and a new set-up after it
  bool refused = false;
  run.host.StopWhen([&] {
    refused |= run.host.RowText(25).find("Only in STB mode") != std::string::npos;
    return false;
  });
  run.host.StopAt(17000);
  run.Go();
  EXPECT_TRUE(refused);
  EXPECT_EQ(run.peer.resets, 2u);
  const std::string setup = "<1B>PT<0D>Term 3<0D>";
  std::string later = Visible(run.SentTextFrom(15000, true));
  EXPECT_EQ(later.substr(0, setup.size()), setup) << "no reset of the controller first";
}

}  // namespace

namespace {

// The controller's device goes away in a link and comes back as a new device: while it is gone
// the message line says so and no state is claimed; once it is back the controller is set up
// again, as Shift-Tab does, without a restart of the program.
TEST(DeviceReturn, AGoneDeviceIsToldAndTheControllerIsSetUpAgainWhenItIsBack) {
  constexpr uint64_t kGoneMs = 15000, kBackMs = 20000;
  CoreRun run;
  run.peer.status = [](uint64_t ms) { return ms < kGoneMs ? coretest::kConnectedTraf : coretest::kStandbyIdle; };
  run.host.At(kGoneMs, [&] { run.host.GetLine(1)->SetAlive(false, "/dev/ttyUSB0: went away (hung up)"); });
  std::string gone_row;
  char gone_state = '?';
  run.host.At(kBackMs - 100, [&] {
    gone_row = run.host.RowText(25);
    gone_state = koba::LinkState;
  });
  run.host.At(kBackMs, [&] { run.host.GetLine(1)->SetAlive(true); });
  run.host.StopAt(kBackMs + 8000);
  run.Go();

  EXPECT_NE(gone_row.find("COM1 lost: /dev/ttyUSB0: went away (hung up)"), std::string::npos)
      << gone_row;
  for (const char* state : {"STB", "LINK", "TRAF", "KOBA"})
    EXPECT_EQ(gone_row.find(state), std::string::npos) << state << " claimed in: " << gone_row;
  EXPECT_EQ(gone_state, ' ');
  EXPECT_EQ(run.StatusRequests(kGoneMs + 600, kBackMs), 0u) << "nothing to ask while it is gone";

  // As Shift-Tab: the reset of the controller (with the disconnect, as no standby is known),
  // then the whole set-up, within 2 s of the device's return.
  std::string after = Visible(run.SentTextFrom(kBackMs, true));
  EXPECT_EQ(after.rfind("<1B>DD<0D><1B>PT<0D><1B>reset<0D><1B>PT<0D>Term 3<0D>reset<0D>", 0), 0u)
      << after;
  auto reset_ms = run.host.SentAtMs("\x1B" "DD\r", 1, kBackMs);
  ASSERT_TRUE(reset_ms.has_value());
  EXPECT_LT(*reset_ms, kBackMs + 2000);
  EXPECT_NE(after.find("Myc "), std::string::npos) << "the set-up ran to its end";
  EXPECT_EQ(koba::LinkState, 'S');
  EXPECT_NE(run.host.RowText(25).find("STB"), std::string::npos) << run.host.RowText(25);
}

}  // namespace

namespace {

// The controller of CorePeer, silent to status requests from a set time on, so that nothing but
// the keys changes the program's attribute.
class QuietPeer : public coretest::CorePeer {
 public:
  uint64_t quiet_from_ms = UINT64_MAX;
  void Receive(uint8_t byte, uint64_t now_us, testhost::PeerLink& link) override {
    if (byte == 0x1E && now_us / 1000 >= quiet_from_ms) return;
    CorePeer::Receive(byte, now_us, link);
  }
};

// After the echo of a key the attribute is the stream's again; a control key that is sent but
// not echoed leaves it as it was.
TEST(MainLoop, TheEchoLeavesTheStreamsAttributeBehind) {
  struct Case {
    const char* name;
    pc::KeyEvent key;
    bool back_to_stream;
  } cases[] = {
      {"Letter", keys::Char('a'), true},  {"Backspace", keys::kBackspace, true},
      {"CtrlB", keys::Char(0x02), true},  {"Enter", keys::kEnter, true},
      {"Tab", keys::kTab, true},          {"Esc", keys::kEsc, true},
      {"CtrlA", keys::Char(0x01), false},
  };
  for (const Case& c : cases) {
    CoreRun run;
    QuietPeer quiet;
    quiet.quiet_from_ms = kReadyMs;
    run.host.AttachPeer(1, quiet);
    const uint8_t stream = 0x4E, other = 0x5A;
    run.host.At(kReadyMs + 100, [&] {
      koba::StreamAttr = stream;
      koba::CurrentAttr = other;
    });
    run.host.PressAt(kReadyMs + 110, c.key);
    uint8_t after = 0;
    run.host.At(kReadyMs + 600, [&] { after = koba::CurrentAttr; });
    run.host.StopAt(kReadyMs + 700);
    run.Go();
    EXPECT_EQ(after, c.back_to_stream ? stream : other) << c.name;
  }
}

// While controller input waits, the poll sends no status request and the clock is not redrawn,
// so that output never delays the handling of received text.
TEST(MainLoop, NoPollAndNoClockWhileInputWaits) {
  struct Case {
    const char* name;
    std::string after_report;  // what follows the status reply at once
    bool polled;
  } cases[] = {{"InputWaits", "more text", false}, {"NothingWaits", "", true}};
  for (const Case& c : cases) {
    CoreRun run;
    constexpr uint64_t kAt = kReadyMs + 300;
    run.host.At(kAt, [&] {
      koba::PollCounter = 100;  // this pass polls
      run.peer.SendAt(kAt, std::string("\x1E\x03") + c.after_report);
    });
    run.host.StopAt(kAt + 400);
    run.Go();
    EXPECT_EQ(run.StatusRequests(kAt, kAt + 400) > 0, c.polled) << c.name;
  }

  CoreRun run;
  run.host.StopAt(kReadyMs);
  run.Go();
  run.host.StopAt(kReadyMs + 5000);
  run.peer.SendAt(run.host.NowMs(), "abc");
  pc::Delay(10);
  koba::LastClockText.clear();
  koba::WriteAt(22, 1, 0x07, "       ");
  koba::UpdateClock();
  EXPECT_EQ(run.host.Text(22, 1, 7), "       ") << "not drawn while input waits";
  EXPECT_TRUE(koba::LastClockText.empty());
  while (koba::CharReady()) koba::ReadChar();
  koba::UpdateClock();
  EXPECT_EQ(run.host.Text(22, 1, 7), " 12:00 ");
}

// F10 flushes what the controller has sent and, switching dumb terminal mode on, empties the
// collected terminal text; switching it off keeps that text.
TEST(MainLoop, F10FlushesAndEmptiesTheTerminalTextWhenSwitchingOn) {
  struct Case {
    const char* name;
    bool dumb_before;
    bool text_kept;
  } cases[] = {{"SwitchedOn", false, false}, {"SwitchedOff", true, true}};
  for (const Case& c : cases) {
    CoreRun run;
    constexpr uint64_t kAt = kReadyMs + 300;
    run.host.At(kAt - 50, [&] {
      koba::DumbTerminal = c.dumb_before;
      koba::TerminalText = "earlier";
    });
    // What the controller sends while the key is handled is flushed.
    run.host.PressAt(kAt, keys::F(10));
    run.peer.SendAt(kAt + 20, "QZXQ");
    run.host.StopAt(kAt + 1000);
    run.Go();
    EXPECT_EQ(koba::DumbTerminal, !c.dumb_before) << c.name;
    EXPECT_EQ(koba::TerminalText, c.text_kept ? "earlier" : "") << c.name;
    EXPECT_EQ(run.host.ScreenText().find("QZXQ"), std::string::npos) << c.name << ": not flushed";
  }
}

}  // namespace

namespace {

// A test host that notes when each wait began, and when each wait that serial bytes need not
// end (WaitForKey) began.
class WaitLogHost : public testhost::TestHost {
 public:
  std::vector<uint64_t> wait_starts_ms, key_wait_starts_ms;
  void WaitUntil(uint64_t deadline_us) override {
    wait_starts_ms.push_back(NowMs());
    TestHost::WaitUntil(deadline_us);
  }
  void WaitForKey(uint64_t deadline_us) override {
    key_wait_starts_ms.push_back(NowMs());
    WaitUntil(deadline_us);
  }
};

// The program idle in standby for 20 s, its waits noted.
void RunIdleInStandby(WaitLogHost& host) {
  coretest::CorePeer peer;
  host.AttachPeer(1, peer);
  host.WriteFile("KOBA.INI", initest::IniText(initest::BuiltInLines()));
  host.StopAt(20000);
  host.Run([] { koba::ProgramRun(); });
}

// The status polls a run sent from from_ms on, in virtual milliseconds.
std::vector<uint64_t> PollsFrom(const testhost::TestHost& host, uint64_t from_ms) {
  std::vector<uint64_t> polls;
  for (const auto& w : host.Wire())
    if (w.dir == testhost::WireByte::Dir::kToPeer && w.byte == 0x1E && w.sent_us >= from_ms * 1000)
      polls.push_back(w.sent_us / 1000);
  return polls;
}

// Idle in standby, the stretch from the handled status reply to the next poll is one sleep: no
// wait begins in it, and the poll still falls due after the designed 101 passes of 5 ms.
TEST(MainLoop, AnIdleStretchIsOneSleep) {
  WaitLogHost host;
  RunIdleInStandby(host);
  const auto polls = PollsFrom(host, 12000);
  ASSERT_GE(polls.size(), 5u);
  for (size_t i = 1; i < polls.size(); ++i) {
    const uint64_t quiet_from = polls[i - 1] + 300;  // the reply has been handled by then
    size_t waits = 0;
    for (uint64_t start : host.wait_starts_ms)
      if (start >= quiet_from && start < polls[i]) ++waits;
    EXPECT_EQ(waits, 0u) << "between the polls at " << polls[i - 1] << " and " << polls[i];
    EXPECT_GE(polls[i] - polls[i - 1], 505u);
  }
}

// A refused command shows its message in the message colours; the station's text that goes on
// after it without a new stream marker is still shown in the receive window.
TEST(MainLoop, TextAfterARefusalIsStillShown) {
  CoreRun run;
  run.peer.status = [](uint64_t) { return coretest::kConnectedTraf; };
  run.peer.SendAt(kReadyMs, "\x02" "GOOD MORNING ");
  run.host.PressAt(kReadyMs + 500, keys::Alt('i'));  // the disk logbook is off
  run.peer.SendAt(kReadyMs + 800, "HOW ARE YOU\r");
  std::string refusal;
  run.host.At(kReadyMs + 1000, [&] { refusal = run.host.RowText(25); });
  run.host.StopAt(kReadyMs + 4000);
  run.Go();
  EXPECT_NE(refusal.find("Only when connected and disklog ON"), std::string::npos) << refusal;
  EXPECT_NE(run.host.ScreenText().find("GOOD MORNING HOW ARE YOU"), std::string::npos)
      << run.host.ScreenText();
}

}  // namespace

namespace {

namespace keys = testhost::keys;

// --- keys that a window or question has used are not handled again by the main loop

struct UsedKeyCase {
  const char* name;
  std::vector<pc::KeyEvent> keys;  // one a second; the last one ends the window
};

std::ostream& operator<<(std::ostream& os, const UsedKeyCase& c) { return os << c.name; }

class UsedKeyTest : public ::testing::TestWithParam<UsedKeyCase> {};

// In a link an LF that the main loop takes moves the transmit cursor a row down; an Enter that
// chose a file in the picker or answered a question moves nothing.
TEST_P(UsedKeyTest, LeavesNothingForTheMainLoop) {
  coretest::CoreRun run;
  run.host.WriteFile("A.TXT", "one line\r\n");
  run.peer.status = [](uint64_t ms) {
    return ms < 13000 ? coretest::kStandbyIdle : coretest::kConnectedTraf;
  };
  uint8_t row_before = 0, row_after = 0;
  run.host.At(13900, [&] { row_before = koba::TxRow; });
  uint64_t t = 14000;
  for (const pc::KeyEvent& key : GetParam().keys) {
    run.host.PressAt(t, key);
    t += 1000;
  }
  run.host.At(t + 1000, [&] { row_after = koba::TxRow; });
  run.host.StopAt(t + 1100);
  run.Go();
  ASSERT_EQ(koba::LinkState, 'K');
  EXPECT_EQ(row_after, row_before);
  EXPECT_FALSE(koba::ViewerOpen);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, UsedKeyTest,
    ::testing::Values(
        // The picker lists "..", then A.TXT (among the others): Enter on it opens the viewer.
        UsedKeyCase{"PickerEnterThenViewerEsc",
                    {keys::Alt('v'), keys::kDown, keys::kEnter, keys::kEsc}},
        UsedKeyCase{"PickerEnterOnADirectoryThenEsc", {keys::Alt('v'), keys::kEnter, keys::kEsc}},
        UsedKeyCase{"EnterAnswersTheEndQuestion", {keys::Alt('x'), keys::kEnter}}),
    [](const ::testing::TestParamInfo<UsedKeyCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The first poll from 13000 ms on, in a run idle in standby (every run below is the same up to
// then).
uint64_t IdlePoll() {
  CoreRun run;
  run.host.StopAt(14000);
  run.Go();
  return PollsFrom(run.host, 13000).at(0);
}

// A standby report that changes nothing leaves its pause to the idle wait. What comes in that
// pause comes out when it did with the pause waited: a poll at P is answered at once, the
// request's two character delays (20 ms) end at P + 20, the report's character delay, flush
// pause and character delay end at P + 210, and 99 idle passes of 5 ms later, at P + 705, the
// next poll goes out. A key in the pause ends it (one in the first character delay ends it as
// it begins, at P + 30) and goes out a character delay later, as the pass after the pause
// handles it; one after the pause goes out at once. Text from the controller, and a changed
// status, are shown after the pause.
struct HeldCase {
  const char* name;
  int key_ms;            // 'a' is typed this long after P; -1: no key
  int text_ms;           // "\x02hi" comes this long after P; -1: none
  uint8_t status;        // the status reported from P on (standby IDLE before)
  uint64_t key_sent_ms;  // when 'a' went out, after P
  uint64_t shown_ms;     // when "hi" or the new status is drawn, after P; 0: nothing
  uint64_t next_poll_ms; // the next poll, after P
};
void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }

class HeldPauseTest : public ::testing::TestWithParam<HeldCase> {};

TEST_P(HeldPauseTest, KeysTextAndPollsComeWhenThePauseLetsThem) {
  const HeldCase& c = GetParam();
  const uint64_t p = IdlePoll();
  CoreRun run;
  run.peer.status = [&](uint64_t ms) { return ms < p ? coretest::kStandbyIdle : c.status; };
  if (c.key_ms >= 0) run.host.PressAt(p + static_cast<uint64_t>(c.key_ms), keys::Char('a'));
  if (c.text_ms >= 0) run.peer.SendAt(p + static_cast<uint64_t>(c.text_ms), "\x02hi");
  const std::string looked_for = c.text_ms >= 0 ? "hi" : "TRAF";
  auto shown = [&] { return run.host.ScreenText().find(looked_for) != std::string::npos; };
  bool early = false, in_time = false;
  // An action at a moment sees the screen as the program left it before that moment.
  if (c.shown_ms > 0) {
    run.host.At(p + c.shown_ms, [&] { early = shown(); });
    run.host.At(p + c.shown_ms + 1, [&] { in_time = shown(); });
  }
  run.host.StopAt(p + 1500);
  run.Go();
  if (c.key_ms >= 0) {
    const auto sent = run.SentFrom(p, true);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].byte, 'a');
    EXPECT_EQ(sent[0].us, (p + c.key_sent_ms) * 1000);
  }
  if (c.shown_ms > 0) {
    EXPECT_FALSE(early) << "shown before the pause let it through";
    EXPECT_TRUE(in_time);
  }
  const auto polls = PollsFrom(run.host, p);
  ASSERT_GE(polls.size(), 2u);
  EXPECT_EQ(polls[0], p);
  EXPECT_EQ(polls[1] - p, c.next_poll_ms);
}

// Key pass: 'a' and its character delay, then 98 idle passes; text: three bytes of 10 ms.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeldPauseTest,
    ::testing::Values(
        HeldCase{"Nothing", -1, -1, coretest::kStandbyIdle, 0, 0, 705},
        HeldCase{"KeyInTheFirstDelay", 25, -1, coretest::kStandbyIdle, 40, 0, 40 + 10 + 490},
        HeldCase{"KeyInThePause", 100, -1, coretest::kStandbyIdle, 110, 0, 110 + 10 + 490},
        HeldCase{"KeyInTheLastDelay", 205, -1, coretest::kStandbyIdle, 210, 0, 210 + 10 + 490},
        HeldCase{"KeyAfterThePause", 400, -1, coretest::kStandbyIdle, 400, 0, 705},
        HeldCase{"TextInThePause", -1, 100, coretest::kStandbyIdle, 0, 240, 240 + 490},
        // The text's first byte arrives 1 ms after it is sent, and wakes the idle wait.
        HeldCase{"TextAfterThePause", -1, 400, coretest::kStandbyIdle, 0, 401 + 30, 431 + 295},
        HeldCase{"ChangedStatus", -1, -1, 0x02, 0, 210, 705},
        HeldCase{"ChangedStatusAndAKey", 100, -1, 0x02, 110, 110, 110 + 10 + 490}),
    [](const auto& info) { return std::string(info.param.name); });

// A report that changes nothing but finds a message on the status row is not held: its pause is
// waited, and the line replaces the message as the pause ends (P + 210), as it did before the
// pause was ever held; the polls keep their period.
TEST(MainLoop, AMessageOnTheStatusRowGoesAsTheReportsPauseEnds) {
  constexpr uint64_t kKeyMs = 14000;  // Alt-I in standby is refused with a message, shown 2 s
  const std::string message = "Only when connected and disklog ON";
  uint64_t p = 0;
  {
    CoreRun first;
    first.host.PressAt(kKeyMs, keys::Alt('i'));
    first.host.StopAt(18000);
    first.Go();
    p = PollsFrom(first.host, kKeyMs + 2000).at(0);
  }
  CoreRun run;
  run.host.PressAt(kKeyMs, keys::Alt('i'));
  std::string at_poll, before, after;
  run.host.At(p + 21, [&] { at_poll = run.host.RowText(25); });
  run.host.At(p + 210, [&] { before = run.host.RowText(25); });
  run.host.At(p + 211, [&] { after = run.host.RowText(25); });
  run.host.StopAt(p + 1500);
  run.Go();
  EXPECT_NE(at_poll.find(message), std::string::npos) << "the reply is in: " << at_poll;
  EXPECT_NE(before.find(message), std::string::npos) << "replaced before the pause ended";
  EXPECT_EQ(after.substr(0, 18), " F1=Help  PACTOR  ");
  const auto polls = PollsFrom(run.host, p);
  ASSERT_GE(polls.size(), 3u);
  EXPECT_EQ(polls[0], p);
  EXPECT_EQ(polls[1] - polls[0], 705u);
  EXPECT_EQ(polls[2] - polls[1], 705u) << "held again once the line stands";
}

// Idle in standby the polls keep their period of 705 ms over many cycles, each cycle sleeping
// twice: in the request's delays (which the answer need not end: it waits in the host until
// they are over) and from the report to the next poll.
TEST(MainLoop, IdlePollsKeepTheirPeriodWithTwoSleepsACycle) {
  WaitLogHost host;
  RunIdleInStandby(host);
  const auto polls = PollsFrom(host, 13000);
  ASSERT_GE(polls.size(), 8u);
  for (size_t i = 1; i < polls.size(); ++i) {
    EXPECT_EQ(polls[i] - polls[i - 1], 705u) << i;
    size_t waits = 0;
    for (uint64_t start : host.wait_starts_ms)
      if (start > polls[i - 1] + 20 && start < polls[i]) ++waits;
    EXPECT_EQ(waits, 0u) << "a wait begun after the report, before the poll at " << polls[i];
    size_t in_delay = 0, key_only = 0;
    for (uint64_t start : host.wait_starts_ms) in_delay += start >= polls[i] && start < polls[i] + 20;
    for (uint64_t start : host.key_wait_starts_ms) key_only += start >= polls[i] && start < polls[i] + 20;
    EXPECT_GT(in_delay, 0u);
    EXPECT_EQ(key_only, in_delay) << "the answer ends the request's delay at " << polls[i];
  }
}

// The clock is redrawn when the minute turns in the idle wait; when it turns in the held
// pause, it is redrawn as the pause ends (P + 210), as with the pause waited.
TEST(MainLoop, TheMinuteTurnsInTheHeldPauseAndInTheIdleWait) {
  const uint64_t p = IdlePoll();
  struct Case {
    const char* name;
    uint64_t turn;   // the minute turns this long after a poll
    uint64_t drawn;  // the clock shows it this long after that poll
  } cases[] = {{"InThePause", 100, 210}, {"InTheIdleWait", 400, 400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The polls come every 705 ms from p on; the minute turns at a whole second of the run.
    uint64_t poll = p;
    while ((poll + c.turn) % 1000 != 0) poll += 705;
    const uint64_t turn_s = (poll + c.turn) / 1000;
    CoreRun run;
    // 09:05:00 falls turn_s seconds into the run.
    const uint64_t start = 9 * 3600 + 5 * 60 - turn_s;
    run.host.SetStartTime(pc::DateTime{1996, 3, 4, 0, static_cast<uint8_t>(start / 3600),
                                       static_cast<uint8_t>(start / 60 % 60),
                                       static_cast<uint8_t>(start % 60), 0});
    std::string before, at;
    run.host.At(poll + c.drawn, [&] { before = run.host.Text(23, 1, 5); });
    run.host.At(poll + c.drawn + 1, [&] { at = run.host.Text(23, 1, 5); });
    run.host.StopAt(poll + 800);
    run.Go();
    EXPECT_EQ(PollsFrom(run.host, poll).at(0), poll);
    EXPECT_EQ(before, "09:04");
    EXPECT_EQ(at, "09:05");
  }
}

}  // namespace
