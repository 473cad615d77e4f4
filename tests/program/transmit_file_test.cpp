// Sending files and CQ texts against the controller stand-in: every byte once through the flow
// control, CR LF as CR, Ctrl-Z skipped, the stops (Esc, the link lost, phasing), the status
// requests while sending, the refusals, the CQ files and the controller's mailbox.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/main_loop.h"
#include "host/test/keys.h"
#include "link/receive_stream.h"
#include "program/sent_text.h"
#include "program/session_fixture.h"

namespace {

using sessiontest::Session;
using sessiontest::Step;
using testhost::RunResult;
namespace keys = testhost::keys;

const std::string kEnded = "End of reading file: ";
const std::string kStopped = "Reading is STOPPED ! ( ESC or Link down)";

using senttest::AsSent;

// Lines of text with CR LF ends, `lines` of them.
std::string TextFile(int lines) {
  std::string s;
  for (int i = 1; i <= lines; ++i) s += "LINE " + std::to_string(i) + " OF THE TEST FILE, SENT AS TYPED\r\n";
  return s;
}

// Lines ended as on this system, with an LF alone.
std::string LfFile(int lines) {
  std::string s;
  for (int i = 1; i <= lines; ++i) s += "LINE " + std::to_string(i) + " ENDED WITH AN LF ALONE\n";
  return s;
}

bool PickerOpen(const Session& s) { return s.host.Text(44, 10, 15) == " Transmit File "; }

// Marks the named entry of the picker's first page and takes it.
void Choose(Session& s, const std::string& name) {
  for (int row = 10; row <= 19; ++row) {
    std::string entry = s.host.Text(19, row, 12);
    entry.erase(entry.find_last_not_of(' ') + 1);
    if (entry == name) {
      for (int i = 10; i < row; ++i) s.host.Press(keys::kDown);
      s.host.Press(keys::kEnter);
      return;
    }
  }
  ADD_FAILURE() << name << " not in the picker:\n" << s.host.ScreenText();
}

Step Standby(Session& s, const std::string& keys_typed) {
  return {"standby", [&s] { return koba::LinkState == 'S' && s.host.NowMs() >= 12000; },
          [&s, keys_typed] { s.host.Type(keys_typed); }};
}

// Steps to a link with DL1ABC (the call typed as a controller command) or to unproto (F7),
// ready to send.
std::vector<Step> Sending(Session& s, bool link) {
  if (link) {
    return {Standby(s, "\x1B" "C DL1ABC\r"),
            {"connected", [&s] { return koba::LinkState == 'K' && koba::Transmitting && s.Transmitting(); },
             [] {}}};
  }
  return {Standby(s, ""),
          {"F7", [] { return true; }, [&s] { s.host.Press(keys::F(7)); }},
          {"unproto", [&s] {
             return koba::LinkState == 'U' && koba::Transmitting &&
                    ptcsim::StatusLink(s.peer.controller().Status()) == ptcsim::LinkCode::kUnproto;
           },
           [] {}}};
}

// Alt-S, then the file from the picker.
std::vector<Step> AltS(Session& s, const std::string& name) {
  return {{"Alt-S", [] { return true; }, [&s] { s.host.Press(keys::Alt('s')); }},
          {"picker", [&s] { return PickerOpen(s); }, [&s, name] { Choose(s, name); }}};
}

Step EndAfter(Session& s, const std::string& message) {
  return {"message", [&s, message] { return s.seen.count(message) > 0; },
          [&s] {
            s.host.Press(keys::Alt('x'));
            s.host.Press(keys::Char('y'));
          }};
}

void RunToEnd(Session& s, uint64_t limit_ms) {
  RunResult r = s.Run(limit_ms);
  ASSERT_EQ(r.end, RunResult::End::kReturned)
      << r.Describe() << " at step " << s.step << "\n" << s.host.ScreenText();
  ASSERT_EQ(s.step, s.steps.size());
}

template <typename T>
void Append(std::vector<T>& to, const std::vector<T>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// --- whole files

struct WholeFileCase {
  const char* name;
  bool link;  // over a link with DL1ABC, else unproto
  size_t tx_buffer;
  std::string file;
  size_t min_xoffs;  // times the controller stopped the flow at least
};

void PrintTo(const WholeFileCase& c, std::ostream* os) { *os << c.name; }

class WholeFileTest : public ::testing::TestWithParam<WholeFileCase> {};

TEST_P(WholeFileTest, EveryByteReachesTheControllerOnce) {
  const WholeFileCase& c = GetParam();
  ptcsim::Options options;
  options.tx_buffer = c.tx_buffer;
  Session s(options);
  s.host.WriteFile("FILE.TXT", c.file);
  const std::string ended = kEnded + s.host.Dir() + "/FILE.TXT !";
  // The controller's echo, line by line, goes on after the file was read; all of it is shown.
  std::set<std::string> echo;
  std::string sent = AsSent(c.file);
  for (size_t at = 0, end; (end = sent.find('\r', at)) != std::string::npos; at = end + 1)
    echo.insert(sent.substr(at, end - at));
  s.wanted = echo;
  s.wanted.insert({ended, kStopped});
  uint64_t read_ms = 0;
  s.steps = Sending(s, c.link);
  Append(s.steps, AltS(s, "FILE.TXT"));
  s.steps.push_back({"read", [&s, ended] { return s.seen.count(ended) > 0; },
                     [&s, &read_ms] { read_ms = s.host.NowMs(); }});
  s.steps.push_back(EndAfter(s, ""));
  s.steps.back().ready = [&s, &echo, &read_ms] {
    return s.host.NowMs() > read_ms + 60'000 ||
           std::all_of(echo.begin(), echo.end(), [&s](const std::string& l) { return s.seen.count(l) > 0; });
  };
  RunToEnd(s, 10 * 60'000);
  for (const std::string& line : echo) EXPECT_TRUE(s.seen.count(line)) << "never shown: " << line;

  const ptcsim::Controller& ptc = s.peer.controller();
  EXPECT_EQ(ptc.TextTaken(), AsSent(c.file));
  EXPECT_EQ(ptc.TextLost(), 0u);
  EXPECT_FALSE(s.seen.count(kStopped));
  const std::string received = s.host.Received();
  EXPECT_GE(static_cast<size_t>(std::count(received.begin(), received.end(), '\x13')), c.min_xoffs);

  // The status requests between the file's first and last byte on the wire.
  const std::string wire = s.host.Sent();
  const std::string body = AsSent(c.file);
  size_t first = wire.find(body.substr(0, 10));
  size_t last = wire.rfind(body.substr(body.size() - 10));
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(last, std::string::npos);
  EXPECT_GE(std::count(wire.begin() + first, wire.begin() + last, '\x1E'), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WholeFileTest,
    ::testing::Values(
        // 200 bytes over a link, no flow control needed: the status is still asked for.
        WholeFileCase{"TwoHundredBytesOverALink", true, 512, TextFile(5), 0},
        // Lines ended as on this system, with an LF alone; an empty line among them.
        WholeFileCase{"LfLineEnds", false, 512, LfFile(6) + "\nAFTER AN EMPTY LINE\r\n" + LfFile(2), 0},
        // The controller's smallest buffer stops the flow again and again in mid-file.
        WholeFileCase{"SmallBufferCrLfAndCtrlZ", false, 16,
                      TextFile(8) + "BEFORE\x1A" "AFTER THE CTRL-Z\r\n" + TextFile(4), 10}),
    [](const auto& info) { return std::string(info.param.name); });

// --- stops

struct StopCase {
  const char* name;
  bool link;                 // over a link with DL1ABC, else unproto
  ptcsim::Options options;
  int esc_after_ms;          // Esc this long after the file was chosen; -1 none
  bool some_sent;            // a part of the file went out before the stop
  int gone_after_ms = -1;    // the controller's device goes away this long after; -1 never
};

ptcsim::Options With(void (*set)(ptcsim::Options&)) {
  ptcsim::Options o;
  set(o);
  return o;
}

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopTest, StopsWithTheDesignedMessageAndSendsOnlyAPart) {
  const StopCase& c = GetParam();
  Session s(c.options);
  const std::string file = TextFile(80);  // some 3 KB
  s.host.WriteFile("LONG.TXT", file);
  s.wanted = {kStopped};
  s.steps = Sending(s, c.link);
  Append(s.steps, AltS(s, "LONG.TXT"));
  if (c.esc_after_ms >= 0) {
    s.steps.push_back({"sending", [] { return true; }, [&s, &c] {
                         s.host.PressAt(s.host.NowMs() + static_cast<uint64_t>(c.esc_after_ms), keys::kEsc);
                       }});
  }
  uint64_t gone_ms = 0;
  if (c.gone_after_ms >= 0) {
    s.steps.push_back({"sending", [] { return true; }, [&s, &c, &gone_ms] {
                         gone_ms = s.host.NowMs() + static_cast<uint64_t>(c.gone_after_ms);
                         s.host.At(gone_ms, [&s] { s.host.GetLine(1)->SetAlive(false); });
                       }});
    // Told at once, not after the rest of the file went nowhere or a wait for an XON that
    // cannot come.
    s.steps.push_back({"stopped", [&s] { return s.seen.count(kStopped) > 0; },
                       [&s, &gone_ms] { EXPECT_LT(s.host.NowMs(), gone_ms + 1000); }});
  }
  s.steps.push_back(EndAfter(s, kStopped));
  RunToEnd(s, 10 * 60'000);

  const std::string taken = s.peer.controller().TextTaken();
  const std::string whole = AsSent(file);
  EXPECT_EQ(taken, whole.substr(0, taken.size())) << "the start of the file, nothing twice";
  EXPECT_LT(taken.size(), whole.size());
  if (c.some_sent) EXPECT_GT(taken.size(), 0u);
  else EXPECT_EQ(taken, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StopTest,
    ::testing::Values(
        StopCase{"EscWhileSending", false, {}, 6000, true},
        StopCase{"EscBeforeTheFirstByte", false, {}, 500, false},
        StopCase{"LinkLost", true, With([](ptcsim::Options& o) { o.fault_link_loss = true; }), -1, true},
        // A buffer that never fills, so that the flow runs while the link phases.
        StopCase{"Phasing", true, With([](ptcsim::Options& o) {
                   o.fault_phasing = true;
                   o.tx_buffer = 8192;
                 }), -1, true},
        StopCase{"DeviceGone", false, {}, -1, true, 4000},
        // The controller's small buffer holds the flow with XOFF again and again.
        StopCase{"DeviceGoneWhileTheFlowIsHeld", false,
                 With([](ptcsim::Options& o) { o.tx_buffer = 16; }), -1, true, 4000}),
    [](const auto& info) { return std::string(info.param.name); });

// --- refusals

struct RefusalCase {
  const char* name;
  std::string typed;  // in standby, before the key
  char state;         // the link state to wait for; 'C' is set as F5 sets it, once the call runs
  pc::KeyEvent key;
  std::string message;
};

bool Reached(Session& s, char state) {
  if (state != 'C') return koba::LinkState == state;
  if (ptcsim::StatusLink(s.peer.controller().Status()) != ptcsim::LinkCode::kCalling) return false;
  koba::LinkState = 'C';
  return true;
}

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, RefusesWithoutOpeningThePicker) {
  const RefusalCase& c = GetParam();
  Session s(ptcsim::Options{});
  s.host.WriteFile("KOBA.CQA", "CQ\r\n");
  const std::string refused = "****  " + c.message + "  ****";
  s.wanted = {refused, " Transmit File "};
  s.steps = {Standby(s, c.typed),
             {"state", [&s, &c] { return Reached(s, c.state); },
              [&s, &c] { s.host.Press(c.key); }},
             EndAfter(s, refused)};
  RunToEnd(s, 5 * 60'000);
  EXPECT_FALSE(s.seen.count(" Transmit File "));
  EXPECT_EQ(s.peer.controller().TextTaken(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTest,
    ::testing::Values(
        RefusalCase{"AltSInStandby", "", 'S', keys::Alt('s'),
                    "Only when Connected or Unproto or Dumb   Term !"},
        RefusalCase{"AltSWhileCalling", "\x1B" "C NOBODY\r", 'C', keys::Alt('s'),
                    "NOT while calling a station !"},
        RefusalCase{"F8InStandby", "", 'S', keys::F(8), "Switch to TRANSMIT  first !"},
        RefusalCase{"F8WhileConnected", "\x1B" "C DL1ABC\r", 'K', keys::F(8),
                    "NOT while calling or while connected !"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DumbTerminalTest, AltSBeforeTheMailboxAskedForTextIsRefused) {
  Session s(ptcsim::Options{});
  const std::string refused = "****  Only when WRITING in mailbox  ****";
  s.wanted = {refused, " Transmit File "};
  s.steps = {Standby(s, ""),
             {"dumb terminal", [] { return true; }, [&s] { s.host.Press(keys::F(10)); }},
             {"on", [] { return koba::DumbTerminal; }, [&s] { s.host.Press(keys::Alt('s')); }},
             EndAfter(s, refused)};
  RunToEnd(s, 5 * 60'000);
  EXPECT_FALSE(s.seen.count(" Transmit File "));
}

// --- the mailbox: text asked for, the file sent, ESC ends the message

TEST(DumbTerminalTest, AFileBecomesTheMailboxMessage) {
  Session s(ptcsim::Options{});
  const std::string file = TextFile(3) + "73\r\n";
  s.host.WriteFile("MSG.TXT", file);
  const std::string ended = kEnded + s.host.Dir() + "/MSG.TXT !";
  s.wanted = {"ENTER TEXT FOR DL1ABC", ended};
  const size_t before = s.peer.controller().Messages();
  s.steps = {Standby(s, ""),
             {"dumb terminal", [] { return true; }, [&s] { s.host.Press(keys::F(10)); }},
             {"on", [] { return koba::DumbTerminal; }, [&s] { s.host.Type("B DL1ABC\r"); }},
             {"asked for text", [&s] { return s.seen.count("ENTER TEXT FOR DL1ABC") > 0; },
              [&s] { s.host.Press(keys::Alt('s')); }},
             {"picker", [&s] { return PickerOpen(s); }, [&s] { Choose(s, "MSG.TXT"); }},
             {"stored", [&s, before] { return s.peer.controller().Messages() == before + 1; },
              [&s] {
                s.host.Press(keys::F(10));
                s.host.Press(keys::Alt('x'));
                s.host.Press(keys::Char('y'));
              }}};
  RunToEnd(s, 5 * 60'000);
  EXPECT_EQ(s.peer.controller().MessageText(before + 1), AsSent(file));
  EXPECT_TRUE(s.seen.count(ended));
}

// --- F8: the CQ text of the mode, whatever the case of its name

struct CqCase {
  const char* name;
  std::string file_name;  // empty: no CQ file
  std::string content;
  std::string message;
};

class CqTest : public ::testing::TestWithParam<CqCase> {};

TEST_P(CqTest, F8SendsTheModesCqText) {
  const CqCase& c = GetParam();
  Session s(ptcsim::Options{});
  if (!c.file_name.empty()) s.host.WriteFile(c.file_name, c.content);
  s.wanted = {c.message};
  s.steps = Sending(s, false);
  s.steps.push_back({"F8", [] { return true; }, [&s] { s.host.Press(keys::F(8)); }});
  s.steps.push_back(EndAfter(s, c.message));
  RunToEnd(s, 5 * 60'000);
  EXPECT_EQ(s.peer.controller().TextTaken(), AsSent(c.content));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CqTest,
    ::testing::Values(
        CqCase{"NameInSmallLetters", "koba.cqp", "CQ CQ CQ DE NOCALL\r\nPSE K\r\n",
               kEnded + "koba.cqp !"},
        CqCase{"EmptyFileSendsNothing", "KOBA.CQP", "", kEnded + "KOBA.CQP !"},
        CqCase{"Missing", "", "", "****   Error :  File KOBA.CQP  NOT FOUND   ****"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
