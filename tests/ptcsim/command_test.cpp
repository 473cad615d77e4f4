// Command mode, the reset banner, terminal mode 3 and the status byte.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim.h"

namespace ptcsim::test {
namespace {

struct BannerCase {
  const char* firmware;
  uint32_t baud;
  bool no_pactor;
};

class BannerTest : public ::testing::TestWithParam<BannerCase> {};

// The program reads the answer 1.5 s after "reset" without pausing between reads: all of it
// must be there by then, with "Pactor" and a digit after the first '.'.
TEST_P(BannerTest, ResetAnswerArrivesInTimeWithVersion) {
  const BannerCase& c = GetParam();
  Options o;
  o.firmware = c.firmware;
  o.baud = c.baud;
  o.fault_no_pactor = c.no_pactor;
  Sim sim(o);
  sim.Command("PT");
  sim.Send("Term 3\r");
  size_t from = sim.out.size();
  sim.Send("reset\r", 0);
  uint64_t sent = sim.now;
  sim.RunFor(1500 * kMs);
  std::string answer = sim.Since(from);
  // Nothing more arrives later: the answer was complete at 1.5 s.
  sim.RunFor(3 * kS);
  EXPECT_EQ(sim.Since(from), answer);
  EXPECT_LT(sim.times.back() - sent, 1000 * kMs);

  EXPECT_EQ(answer.find("Pactor") != std::string::npos, !c.no_pactor) << answer;
  size_t dot = answer.find('.');
  ASSERT_NE(dot, std::string::npos);
  EXPECT_EQ(answer[dot + 1], c.firmware[0]) << answer;
}

INSTANTIATE_TEST_SUITE_P(Firmware, BannerTest,
                         ::testing::Values(BannerCase{"2.1", 9600, false}, BannerCase{"1.6", 9600, false},
                                           BannerCase{"3.0", 2400, false}, BannerCase{"2.1", 9600, true}),
                         [](const auto& info) {
                           std::string name = "V" + std::string(info.param.firmware);
                           name.erase(name.find('.'), 1);
                           name += "At" + std::to_string(info.param.baud);
                           return info.param.no_pactor ? name + "WithoutPactor" : name;
                         });

TEST(Command, EchoPromptCaseAndErrors) {
  Sim sim;
  sim.Send("\x1b");
  size_t from = sim.out.size();
  sim.Send("TeRm 3\r");
  // The echo, then the prompt, which terminal mode 3 marks as own text.
  EXPECT_EQ(sim.Since(from), "TeRm 3\r\x01\rpac: ");
  // "Term 3" took effect although written in mixed case.
  EXPECT_EQ(LinkOf(sim.Status()), 0);

  EXPECT_NE(sim.Ask("FOO 12\r").find("ERROR: Unknown command \"FOO\""), std::string::npos);
  EXPECT_NE(sim.Ask("bau 1000\r").find("ERROR: Value out of range"), std::string::npos);
  EXPECT_EQ(LinkOf(sim.Status()), 0) << "a refused BAU leaves PACTOR standby";
  EXPECT_NE(sim.Ask("AM\r").find("amt: "), std::string::npos);

  // Backspace edits the command line.
  std::string answer = sim.Ask("PX\bT\r");
  EXPECT_EQ(answer.find("ERROR"), std::string::npos) << answer;
  EXPECT_NE(answer.find("pac: "), std::string::npos);
}

// A plain serial terminal sees what it types echoed, backspace included; in terminal mode 3
// the program shows its operator's typing itself, so only the answers and prompts come.
TEST(Command, EchoOnlyOutsideTerminalMode3) {
  Sim sim;
  sim.Send("\x1b");
  EXPECT_EQ(sim.Ask("LIX\bN\r"), "LIX\b \bN\rLIn 80\r\rpac: ");
  sim.Send("Term 3\r");
  EXPECT_EQ(sim.Ask("LIX\bN\r"), "LIn 80\r\rpac: ");
  EXPECT_EQ(sim.Ask("\x1bXY\b\b\r"), "\rpac: \rpac: ") << "ESC and an empty line still prompt";
  sim.Send("Term 0\r");
  EXPECT_EQ(sim.Ask("LIN\r"), "LIN\rLIn 80\r\rpac: ");
}

// Before "Term 3" there are no markers and no status answers; afterwards there are both.
TEST(Command, TerminalMode3MarkersAndStatus) {
  Sim sim;
  sim.Command("PT");
  size_t from = sim.out.size();
  sim.Send("\x1e");
  EXPECT_EQ(sim.Since(from), "");
  sim.Send("C DL1ABC\r");
  sim.RunFor(8 * kS);
  sim.Send("HI\r");
  sim.RunFor(1 * kS);
  std::string plain = sim.Since(from);
  EXPECT_NE(plain.find("*** CONNECTED TO DL1ABC"), std::string::npos);
  EXPECT_NE(plain.find("HI\r"), std::string::npos);
  for (char m : {'\x01', '\x02', '\x03', '\x1e'}) EXPECT_EQ(plain.find(m), std::string::npos);

  sim.Command("DD");
  sim.Send("Term 3\r");
  EXPECT_EQ(LinkOf(sim.Status()), 0);
  from = sim.out.size();
  sim.Send("C DL1ABC\r");
  ASSERT_NE(sim.PollUntilText("CONNECTED TO", 8 * kS, from), std::string::npos);
  sim.Send("HI\r");
  sim.RunFor(1 * kS);
  std::string marked = sim.Since(from);
  // The marker, then a CR that ends the prompt's line (the call was not echoed).
  EXPECT_NE(marked.find("\x02\r*** CONNECTED TO DL1ABC"), std::string::npos) << marked;
  // Text going out over the air comes back as delayed text.
  EXPECT_NE(marked.find("\x03HI\r"), std::string::npos) << marked;
}

struct MarkCase {
  const char* name;
  std::vector<std::string> before;  // sent after the session's start, each followed by 10 s
  std::string action;
  std::string fragment;  // output the action brings
  char stream;           // marker last set before the fragment's end since the action; 0: none
};

class MarkingTest : public ::testing::TestWithParam<MarkCase> {};

// In terminal mode 3 command output is own text, text sent over the air delayed text and text
// from the air received text; the reset answer carries no marker, since the program reads and
// shows every byte of it. Before "Term 3" nothing is marked.
TEST_P(MarkingTest, StreamOfEachKindOfOutput) {
  const MarkCase& c = GetParam();
  for (bool term3 : {false, true}) {
    SCOPED_TRACE(term3 ? "terminal mode 3" : "before terminal mode 3");
    Sim sim;
    if (term3) {
      sim.SetUp();
    } else {
      sim.Command("PT");
      sim.Send("reset\r");
      sim.RunFor(1500 * kMs);
    }
    for (const std::string& s : c.before) {
      sim.Send(s);
      sim.RunFor(10 * kS);
    }
    size_t from = sim.out.size();
    sim.Send(c.action);
    size_t at = sim.RunUntilText(c.fragment, 15 * kS, from);
    ASSERT_NE(at, std::string::npos) << sim.Since(from);
    if (term3) {
      EXPECT_EQ(sim.LastMarker(from, at + c.fragment.size()), c.stream) << sim.Since(from);
    } else {
      for (char m : {'\x01', '\x02', '\x03', '\x1e'}) EXPECT_EQ(sim.out.find(m), std::string::npos) << int(m);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, MarkingTest,
    ::testing::Values(
        MarkCase{"CommandAnswer", {}, "LIN\r", "LIn 80\r\rpac: ", '\x01'},
        MarkCase{"Error", {}, "FOO\r", "ERROR: Unknown command \"FOO\"", '\x01'},
        // Listening, so that received text comes just before the reset.
        MarkCase{"ResetAnswer", {"L 1\r"}, "reset\r", "in the mailbox\r\rpac: ", 0},
        MarkCase{"PactorSent", {"C DL1ABC\r"}, "HELLO HANS\r", "HELLO HANS\r", '\x03'},
        MarkCase{"PactorReceived", {"C DL1ABC\r"}, "HELLO HANS\r\x19", " DE DL1ABC", '\x02'},
        MarkCase{"PromptAmidSentText", {"C DL1ABC\r"}, "HELLO HANS\r\x1b", "\rpac: ", '\x01'},
        MarkCase{"AmtorSent", {"AM\r", "\x1b" "C DABC\r"}, "HELLO HANS\r", "HELLO HANS\r", '\x03'},
        MarkCase{"AmtorReceived", {"AM\r", "\x1b" "C DABC\r"}, "HELLO HANS\r\x19", " DE DL1ABC", '\x02'},
        MarkCase{"Unproto", {"\x1bU\r"}, "CQ DE NOCALL\r", "CQ DE NOCALL\r", '\x03'}),
    [](const auto& info) { return std::string(info.param.name); });

// The status byte a state reports: its link code, the transmit bit and the protocol state (a
// call sends connect requests, FEC begins with its synchronising preamble).
struct StatusCase {
  const char* name;
  std::vector<std::string> steps;  // sent one after another, each followed by its wait
  uint64_t wait;
  LinkCode link;
  bool transmitting;
  Protocol protocol;
};

class StatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusTest, LinkCodeAndTransmitBit) {
  const StatusCase& c = GetParam();
  Sim sim;
  sim.SetUp();
  for (const std::string& s : c.steps) {
    sim.Send(s);
    sim.RunFor(c.wait);
  }
  uint8_t status = sim.Status();
  EXPECT_EQ(StatusLink(status), c.link) << c.name << " status " << int(status);
  EXPECT_EQ(StatusTransmitting(status), c.transmitting) << c.name;
  EXPECT_EQ(StatusProtocol(status), c.protocol) << c.name << " status " << int(status);
  EXPECT_EQ(status & 0x80, 0);
}

INSTANTIATE_TEST_SUITE_P(
    States, StatusTest,
    ::testing::Values(
        StatusCase{"PactorStandby", {}, 0, LinkCode::kStandby, false, Protocol::kIdle},
        StatusCase{"AmtorStandby", {"AM\r"}, 0, LinkCode::kStandby, false, Protocol::kIdle},
        StatusCase{"Calling", {"C DL1ABC\r"}, 100 * kMs, LinkCode::kCalling, true, Protocol::kRequ},
        StatusCase{"CallingAmtor", {"AM\r", "C DABC\r"}, 100 * kMs, LinkCode::kCalling, true, Protocol::kRequ},
        StatusCase{"PactorLink", {"C DL1ABC\r"}, 7 * kS, LinkCode::kPactor, true, Protocol::kIdle},
        StatusCase{"AmtorLink", {"AM\r", "C DABC\r"}, 5 * kS, LinkCode::kAmtor, true, Protocol::kIdle},
        StatusCase{"PactorListen", {"L 1\r"}, 500 * kMs, LinkCode::kListen, false, Protocol::kIdle},
        StatusCase{"AmtorListen", {"AM\r", "\x1bMON\r"}, 500 * kMs, LinkCode::kListen, false, Protocol::kIdle},
        StatusCase{"Unproto", {"\x1bU\r"}, 500 * kMs, LinkCode::kUnproto, true, Protocol::kIdle},
        StatusCase{"Unproto200", {"\x1bU 2\r"}, 500 * kMs, LinkCode::kUnproto, true, Protocol::kIdle},
        StatusCase{"Fec", {"AM\r", "\x1b" "FEC\r"}, 500 * kMs, LinkCode::kFec, true, Protocol::kSync},
        StatusCase{"RttyStandby", {"\x1b" "BAU 45\r"}, 100 * kMs, LinkCode::kRtty, false, Protocol::kIdle},
        StatusCase{"RttyTransmit", {"\x1b" "BAU 45\r", "\x19"}, 100 * kMs, LinkCode::kRtty, true, Protocol::kIdle},
        StatusCase{"ListenEnded", {"L 1\r", "\x1bL 0\r"}, 500 * kMs, LinkCode::kStandby, false, Protocol::kIdle},
        StatusCase{"UnprotoEnded", {"\x1bU\r", "\x1b" "dd\r"}, 500 * kMs, LinkCode::kStandby, false, Protocol::kIdle}),
    [](const auto& info) { return std::string(info.param.name); });

// Status bytes 0Ah, 0Dh, 11h and 13h would be read wrongly by the program (line end, XON,
// XOFF); none may be reported in any state a long busy session passes through.
// A status byte never reads as a line end; in an AMTOR link while receiving, REQU and IDLE give
// 11h and 13h, as a real controller reports them.
TEST(Status, NeverReadsAsALineEndAndAmtorReceivingLooksLikeFlowControl) {
  for (bool amtor : {false, true}) {
    Options o;
    o.incoming_calls = true;
    o.incoming_mean_s = 20;
    o.fault_phasing = true;
    Sim sim(o);
    sim.SetUp();
    if (amtor) sim.Send("AM\r");
    std::vector<uint8_t> seen;
    for (int i = 0; i < 1500; ++i) {  // five minutes of polling while stations call and talk
      uint8_t s = sim.Status();
      seen.push_back(s);
      if (i % 100 == 50 && StatusLink(s) != LinkCode::kStandby) sim.Send("\x19");
      sim.RunFor(150 * kMs);
    }
    for (uint8_t s : seen) EXPECT_TRUE(s != 0x0A && s != 0x0D) << "status " << int(s);
    EXPECT_EQ(std::any_of(seen.begin(), seen.end(), [](uint8_t s) { return s == 0x11 || s == 0x13; }),
              amtor);
    // The session did reach a link with the station sending.
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](uint8_t s) {
      return StatusLink(s) == (amtor ? LinkCode::kAmtor : LinkCode::kPactor) && !StatusTransmitting(s);
    }));
  }
}

struct ScreenCase {
  const char* name;
  const char* mode;
  const char* command;
  const char* must_contain;
};

class ScreenTest : public ::testing::TestWithParam<ScreenCase> {};

// "help", "show all" and "log" answer at once with tens of lines of readable text.
TEST_P(ScreenTest, TensOfReadableLines) {
  const ScreenCase& c = GetParam();
  Sim sim;
  sim.SetUp();
  sim.Send(c.mode);
  size_t from = sim.out.size();
  sim.Send(c.command, 0);
  uint64_t sent = sim.now;
  sim.RunFor(5 * kS);
  std::string text = sim.Since(from);
  EXPECT_GE(std::count(text.begin(), text.end(), '\r'), 20) << text;
  // Own text in terminal mode 3: marked so before it begins, and nothing but text within.
  EXPECT_EQ(sim.LastMarker(0, from + 1), '\x01');
  for (char ch : text.substr(text[0] == '\x01' ? 1 : 0))
    EXPECT_TRUE(ch == '\r' || (ch >= 0x20 && ch < 0x7F)) << int(ch);
  EXPECT_NE(text.find(c.must_contain), std::string::npos) << text;
  // The answer, with no echo of the command before it, begins within the program's 100 ms
  // wait.
  EXPECT_EQ(text.find(c.command), std::string::npos) << text;
  EXPECT_LT(sim.times[from] - sent, 100 * kMs);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ScreenTest,
    ::testing::Values(ScreenCase{"PactorHelp", "", "help\r", "L 1 / L 0"},
                      ScreenCase{"AmtorHelp", "AM\r", "help\r", "MON"},
                      ScreenCase{"ShowAll", "", "show all\r", "MYcall:"},
                      ScreenCase{"Log", "", "log\r", "PACTOR"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Command, ParametersAreSetAndShown) {
  Sim sim;
  sim.SetUp();
  sim.Send("Myc DL9ZZ\r");
  sim.Send("AM\r");
  sim.Send("Myc DL9ZZ\r");
  sim.Send("lin 130\r");
  sim.Send("maxtry 7\r");
  sim.Send("WRU ON\r");
  sim.Send("PT\r");
  std::string text = sim.Ask("show all\r");
  // Each parameter stands on a line of its own: name, colon, blanks, value.
  auto value = [&text](const std::string& name) {
    size_t at = text.find("\r  " + name + ":");
    if (at == std::string::npos) return std::string("missing");
    size_t v = text.find_first_not_of(' ', at + name.size() + 4);
    return text.substr(v, text.find('\r', v) - v);
  };
  EXPECT_EQ(value("MYcall"), "DL9ZZ");
  EXPECT_EQ(value("MYSelcall"), "DLZZ");
  EXPECT_EQ(value("LIn"), "130");
  EXPECT_EQ(value("MAXTry"), "7");
  EXPECT_EQ(value("WRU"), "ON");
}

}  // namespace
}  // namespace ptcsim::test
