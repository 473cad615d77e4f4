// Links with the simulated stations, changeover, flow control, listen, broadcasts, mailbox.
#include <gtest/gtest.h>

#include <algorithm>

#include "ptcsim/world.h"
#include "sim.h"

namespace ptcsim::test {
namespace {

constexpr char kEsc = '\x1b';

// A session in PACTOR standby, connected to DL1ABC as the calling (sending) side.
class PactorLink : public ::testing::Test {
 protected:
  explicit PactorLink(const Options& o = {}) : sim(o) {}
  void SetUp() override {
    sim.SetUp();
    sim.Send("C DL1ABC\r");
    ASSERT_NE(sim.PollUntilText("*** CONNECTED TO DL1ABC\r", 7 * kS), std::string::npos);
  }
  Sim sim;
};

TEST_F(PactorLink, ConnectLineStandsAloneAndTextGoesOutAtAirSpeed) {
  size_t at = sim.out.find("*** CONNECTED TO DL1ABC\r");
  EXPECT_EQ(sim.out.substr(at - 2, 2), "\x02\r") << "the marker, then a CR ends the prompt's line";

  EXPECT_EQ(LinkOf(sim.Status()), 2);
  size_t from = sim.out.size();
  sim.Send(std::string(30, 'A'), 0);
  EXPECT_EQ(StatusProtocol(sim.Status()), Protocol::kTraf);
  sim.RunFor(10 * kS);
  std::vector<uint64_t> sent;  // when each A went out
  for (size_t i = from; i < sim.out.size(); ++i)
    if (sim.out[i] == 'A') sent.push_back(sim.times[i]);
  ASSERT_EQ(sent.size(), 30u);
  size_t first = sim.out.find('A', from);
  uint64_t took = sent.back() - sent.front();
  EXPECT_GE(took, 29 * kS / 30);  // not faster than 30 characters a second
  EXPECT_LT(took, 5 * kS);
  EXPECT_EQ(sim.out[first - 1], '\x03') << "text sent over the air is echoed as delayed text";
  EXPECT_EQ(StatusProtocol(sim.Status()), Protocol::kIdle);
}

// "D" sends what is buffered, then ends the link; the logbook then lists it.
TEST_F(PactorLink, DisconnectAfterBufferIsSent) {
  size_t from = sim.out.size();
  sim.Send("LAST WORDS 73\r", 0);
  sim.Command("D");  // its prompt comes at once, amid the text going out over the air
  EXPECT_EQ(LinkOf(sim.Status()), 2);
  size_t bye = sim.RunUntilText("*** DISCONNECTED FROM DL1ABC", 10 * kS, from);
  ASSERT_NE(bye, std::string::npos);
  EXPECT_LT(sim.out.find("WORDS 73\r", from), bye);
  EXPECT_EQ(sim.Status(), MakeStatus(LinkCode::kStandby, false, Protocol::kIdle));
  std::string log = sim.Ask("log\r");
  EXPECT_NE(log.find("21  DL1ABC      PACTOR"), std::string::npos) << log;
}

TEST_F(PactorLink, HardDisconnectDropsTheBuffer) {
  size_t from = sim.out.size();
  sim.Send(std::string(100, 'X'), 0);
  sim.Command("DD");
  sim.RunFor(5 * kS);
  std::string rest = sim.Since(from);
  size_t bye = rest.find("*** DISCONNECTED FROM DL1ABC");
  ASSERT_NE(bye, std::string::npos);
  EXPECT_LT(std::count(rest.begin(), rest.end(), 'X'), 10);
  EXPECT_EQ(rest.find('X', bye), std::string::npos);
  EXPECT_EQ(LinkOf(sim.Status()), 0);
}

// Ctrl-Y hands the direction over: OVER, then receiving while the station sends its over as
// received text, then the station hands back.
TEST_F(PactorLink, ChangeoverBothWays) {
  sim.Send("HI\r");
  sim.RunFor(1 * kS);
  size_t from = sim.out.size();
  sim.Send("\x19", 0);
  sim.RunFor(100 * kMs);
  uint8_t s = sim.Status();
  EXPECT_EQ(StatusProtocol(s), Protocol::kOver);
  EXPECT_TRUE(StatusTransmitting(s));
  sim.RunFor(kPactorChangeoverUs);
  EXPECT_FALSE(StatusTransmitting(sim.Status()));
  size_t over = sim.RunUntilText("NOCALL DE DL1ABC", 5 * kS, from);
  ASSERT_NE(over, std::string::npos);
  EXPECT_EQ(sim.out[over - 2], '\x02');  // marker, CR, then the over
  bool back = false;
  for (int i = 0; i < 200 && !back; ++i) {
    sim.RunFor(200 * kMs);
    back = StatusTransmitting(sim.Status());
  }
  EXPECT_TRUE(back) << "the station hands the direction back";
  EXPECT_NE(sim.Since(over).find(" DE DL1ABC"), std::string::npos);
}

// While the station sends, Ctrl-Y breaks in; F2's sequence (Ctrl-Y, ESC, "D") then ends it.
TEST_F(PactorLink, BreakInAndDisconnectWhileReceiving) {
  sim.Send("\x19");
  size_t from = sim.out.size();
  ASSERT_NE(sim.RunUntilText("DE DL1ABC", 6 * kS, from), std::string::npos);
  ASSERT_FALSE(StatusTransmitting(sim.Status()));
  sim.Send("\x19", 1000 * kMs);
  sim.Send("\x1b", 500 * kMs);
  sim.Send("D\r");
  EXPECT_NE(sim.RunUntilText("*** DISCONNECTED FROM DL1ABC", 5 * kS, from), std::string::npos);
}

// The controller stops the program with XOFF when its buffer is nearly full and lets it go on
// with XON once it has drained; the program loses nothing by that.
TEST(FlowControl, XoffXonThresholdsWithoutLoss) {
  for (size_t buffer : {512u, 64u}) {
    Options o;
    o.tx_buffer = buffer;
    Sim sim(o);
    sim.SetUp();
    sim.Send("C DL1ABC\r");
    ASSERT_NE(sim.PollUntilText("CONNECTED TO", 7 * kS), std::string::npos);
    size_t from = sim.out.size();
    std::string file;
    for (int i = 0; file.size() < 3 * buffer; ++i) file += "LINE " + std::to_string(i) + " OF A LONG FILE\r";
    size_t max_fill = 0, fill_at_xoff = 0, fill_at_xon = 0;
    size_t seen = sim.out.size();
    for (size_t sent = 0; sent < file.size();) {
      if (!sim.stopped) sim.ptc.Receive(static_cast<uint8_t>(file[sent++]), sim.now);
      sim.RunFor(10 * kMs);  // the program's character delay
      max_fill = std::max(max_fill, sim.ptc.TxBufferFill());
      for (; seen < sim.out.size(); ++seen) {
        if (sim.out[seen] == '\x13' && fill_at_xoff == 0) fill_at_xoff = sim.ptc.TxBufferFill();
        if (sim.out[seen] == '\x11' && fill_at_xon == 0) fill_at_xon = sim.ptc.TxBufferFill();
      }
    }
    EXPECT_NEAR(double(fill_at_xoff), double(Controller::XoffLevel(o)), 2.0) << buffer;
    EXPECT_NEAR(double(fill_at_xon), double(Controller::XonLevel(o)), 2.0) << buffer;
    EXPECT_LE(max_fill, buffer);
    // Nearly full, with room for what the program sends before the XOFF reaches it; drained.
    EXPECT_GE(fill_at_xoff, buffer * 3 / 4);
    EXPECT_LE(fill_at_xoff, buffer - 8);
    EXPECT_LE(fill_at_xon, buffer / 2);
    ASSERT_NE(sim.RunUntilText("LONG FILE", 1, from), std::string::npos);
    sim.RunFor(3 * file.size() * kS / 30);
    std::string echoed;
    for (char c : sim.Since(from))
      if (c >= 0x20 || c == '\r') echoed += c;
    EXPECT_NE(echoed.find(file), std::string::npos) << "every byte went out once, in order";
  }
}

TEST(FlowControl, ProgramXoffStopsOutput) {
  Sim sim;
  sim.SetUp();
  sim.Send("\x13", 0);
  size_t from = sim.out.size();
  sim.Send("help\r");
  sim.RunFor(2 * kS);
  EXPECT_EQ(sim.Since(from), "");
  sim.Send("\x11", 0);
  sim.RunFor(5 * kS);
  EXPECT_NE(sim.Since(from).find("PTC commands"), std::string::npos);
}

struct CallCase {
  const char* name;
  bool amtor;
  const char* call;
  bool known;
};

class CallTest : public ::testing::TestWithParam<CallCase> {};

TEST_P(CallTest, AnswerOrGiveUp) {
  const CallCase& c = GetParam();
  Sim sim;
  sim.SetUp();
  if (c.amtor) sim.Send("AM\r");
  sim.Send(std::string("\x1b" "C ") + c.call + "\r", 0);
  uint64_t called = sim.now;
  size_t from = sim.out.size();
  if (c.known) {
    size_t at = sim.PollUntilText(std::string("*** CONNECTED TO ") + c.call, 10 * kS, from);
    ASSERT_NE(at, std::string::npos);
    uint64_t took = sim.times[at] - called;
    EXPECT_GE(took, c.amtor ? kAmtorAnswerMinUs : kPactorAnswerMinUs);
    // Announced the moment the link comes up.
    EXPECT_LE(took, (c.amtor ? kAmtorAnswerMaxUs : kPactorAnswerMaxUs) + 100 * kMs);
    EXPECT_EQ(StatusLink(sim.Status()), c.amtor ? LinkCode::kAmtor : LinkCode::kPactor);
  } else {
    uint64_t timeout = c.amtor ? kAmtorCallTimeoutUs : kPactorCallTimeoutUs;
    sim.RunFor(timeout - 200 * kMs);
    EXPECT_EQ(sim.Status(), MakeStatus(LinkCode::kCalling, true, Protocol::kRequ));
    size_t at = sim.RunUntilText(std::string("*** NO ANSWER FROM ") + c.call, 1 * kS, from);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(sim.Status(), MakeStatus(LinkCode::kStandby, false, Protocol::kIdle));
    EXPECT_EQ(sim.out.find("CONNECTED", from), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Stations, CallTest,
                         ::testing::Values(CallCase{"PactorKnown", false, "OE3KLM", true},
                                           CallCase{"PactorUnknown", false, "XX9XX", false},
                                           CallCase{"AmtorSelcall", true, "OKLM", true},
                                           CallCase{"AmtorCallSignIsNoSelcall", true, "OE3KLM", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Lower-case call from the call list is announced in capitals.
TEST(Call, LowerCaseCallAnnouncedInCapitals) {
  Sim sim;
  sim.SetUp();
  sim.Send("C g4rtz\r");
  EXPECT_NE(sim.PollUntilText("*** CONNECTED TO G4RTZ", 7 * kS), std::string::npos);
}

// Runs until the model has a link, looking at its state without asking over the line;
// returns the time it was first seen (at most 10 ms late), or 0 when none came within `limit`.
uint64_t RunUntilLinkUp(Sim& sim, uint64_t limit) {
  for (uint64_t end = sim.now + limit; sim.now < end;) {
    sim.RunFor(10 * kMs);
    if (StatusLink(sim.ptc.Status()) == LinkCode::kPactor) return sim.now;
  }
  return 0;
}

// A new link is announced the moment it comes up, without waiting for a status request, in
// terminal mode 3 as on a plain terminal.
class AnnounceTest : public ::testing::TestWithParam<bool> {};

TEST_P(AnnounceTest, TheMomentTheLinkComesUp) {
  Sim sim;
  if (GetParam()) sim.SetUp();
  else sim.Command("PT");
  sim.Send("C DL1ABC\r");
  uint64_t up = RunUntilLinkUp(sim, 7 * kS);
  ASSERT_NE(up, 0u);
  size_t at = sim.RunUntilText("*** CONNECTED TO DL1ABC\r", 1 * kS);
  ASSERT_NE(at, std::string::npos);
  EXPECT_LE(sim.times[at], up + 50 * kMs);
}

INSTANTIATE_TEST_SUITE_P(Terminals, AnnounceTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Term3" : "Plain"); });

// F3 while connected in AMTOR and receiving: Ctrl-Y, Ctrl-D, then the program waits 3 s.
TEST(Call, AmtorLinkEndsWithCtrlDWithinThreeSeconds) {
  Sim sim;
  sim.SetUp();
  sim.Send("AM\r");
  sim.Send("\x1b" "C DABC\r");
  ASSERT_NE(sim.PollUntilText("*** CONNECTED TO DABC", 5 * kS), std::string::npos);
  size_t from = sim.out.size();
  sim.Send("HELLO HANS\r\x19");
  ASSERT_NE(sim.RunUntilText("DE DL1ABC", 10 * kS, from), std::string::npos);
  // The own text went out as delayed echo.
  EXPECT_NE(sim.Since(from).find("\x03HELLO HANS"), std::string::npos);
  ASSERT_FALSE(StatusTransmitting(sim.Status()));
  sim.Send("\x19\x04", 0);
  sim.RunFor(3 * kS);
  EXPECT_NE(sim.Since(from).find("*** DISCONNECTED FROM DABC"), std::string::npos);
  EXPECT_EQ(LinkOf(sim.Status()), 0);
}

struct WruCase {
  bool amtor;
  char wru;
};

class WruTest : public ::testing::TestWithParam<WruCase> {};

// Runs until the controller reports that it sends again (the station has handed back).
bool RunUntilSending(Sim& sim, uint64_t limit) {
  for (uint64_t t = 0; t < limit; t += 250 * kMs) {
    sim.RunFor(200 * kMs);
    if (StatusTransmitting(sim.Status())) return true;
  }
  return false;
}

// Now and then a station ends its over with a WRU request.
TEST_P(WruTest, StationAsksWhoAreYou) {
  const WruCase& c = GetParam();
  Sim sim;
  sim.SetUp();
  if (c.amtor) {
    sim.Send("AM\r");
    sim.Send("\x1b" "C PWIM\r");
  } else {
    sim.Send("C PA0WIM\r");
  }
  ASSERT_NE(sim.PollUntilText("CONNECTED TO", 7 * kS), std::string::npos);
  size_t from = sim.out.size();
  bool asked = false;
  for (int over = 0; over < 12 && !asked; ++over) {
    sim.Send("\x19");
    sim.RunFor(3 * kS);
    ASSERT_TRUE(RunUntilSending(sim, 60 * kS));
    asked = sim.Text(from).find(std::string("WRU? ") + c.wru) != std::string::npos;
  }
  EXPECT_TRUE(asked);
}

INSTANTIATE_TEST_SUITE_P(Modes, WruTest, ::testing::Values(WruCase{false, '\x05'}, WruCase{true, '$'}),
                         [](const auto& info) { return info.param.amtor ? "Amtor" : "Pactor"; });

// With "WRU ON" the controller answers a WRU itself with its call and SelCall.
TEST(Wru, AutomaticAnswer) {
  Sim sim;
  sim.SetUp();
  sim.Send("WRU ON\r");
  sim.Send("Myc DL9ZZ\r");
  sim.Send("C PA0WIM\r");
  ASSERT_NE(sim.PollUntilText("CONNECTED TO", 7 * kS), std::string::npos);
  size_t from = sim.out.size();
  size_t wru = std::string::npos;
  for (int over = 0; over < 12 && wru == std::string::npos; ++over) {
    sim.Send("\x19");
    sim.RunFor(3 * kS);
    ASSERT_TRUE(RunUntilSending(sim, 60 * kS));
    wru = sim.Text(from).find("WRU? \x05");
  }
  ASSERT_NE(wru, std::string::npos);
  sim.RunFor(3 * kS);
  EXPECT_NE(sim.Text(from).find("\x03\rQRA DL9ZZ NOCL\r", wru), std::string::npos) << sim.Text(from);
}

TEST(Incoming, StationCallsUs) {
  Options o;
  o.incoming_calls = true;
  o.incoming_mean_s = 60;
  Sim sim(o);
  sim.SetUp();
  size_t at = sim.PollUntilText("*** CONNECTED TO ", 100 * kS);
  ASSERT_NE(at, std::string::npos);
  sim.RunFor(500 * kMs);
  uint8_t s = sim.Status();
  EXPECT_EQ(StatusLink(s), LinkCode::kPactor);
  EXPECT_FALSE(StatusTransmitting(s)) << "the caller sends first";
  EXPECT_NE(sim.RunUntilText("NOCALL DE ", 5 * kS, at), std::string::npos);

  Sim quiet;
  quiet.SetUp();
  EXPECT_EQ(quiet.RunUntilText("CONNECTED", 600 * kS), std::string::npos) << "off by default";
}

// With the calls armed by the set-up, the first pause (10 to 30 s with a mean of 20 s) counts
// from the first status request after the reset, however long the terminal program took to
// get there; a status request before any reset arms nothing.
TEST(Incoming, FirstCallCountsFromThePollAfterTheSetUp) {
  Options o;
  o.incoming_calls = true;
  o.incoming_mean_s = 20;
  o.incoming_after_setup = true;
  Sim sim(o);
  sim.Command("PT");
  sim.Send("Term 3\r");
  sim.Status();
  sim.RunFor(100 * kS);
  EXPECT_EQ(sim.out.find("CONNECTED"), std::string::npos) << "a call before the set-up";
  sim.Send("reset\r");
  sim.RunFor(100 * kS);
  EXPECT_EQ(sim.out.find("CONNECTED"), std::string::npos) << "a call before the first poll";
  const uint64_t polled = sim.now;
  sim.Status();
  size_t at = sim.PollUntilText("*** CONNECTED TO ", 40 * kS);
  ASSERT_NE(at, std::string::npos);
  const uint64_t after = sim.times[at] - polled;
  EXPECT_GE(after, 10 * kS);
  EXPECT_LE(after, 31 * kS);
}

TEST(Listen, PactorTrafficOfTwoStations) {
  Sim sim;
  sim.SetUp();
  size_t from = sim.out.size();
  sim.Send("L 1\r");
  sim.RunFor(40 * kS);
  std::string heard = sim.Since(from);
  std::vector<std::string> senders;
  for (const Station& st : Stations())
    if (heard.find(std::string(" DE ") + st.call + "\r") != std::string::npos) senders.push_back(st.call);
  EXPECT_EQ(senders.size(), 2u) << heard;
  EXPECT_NE(heard.find('\x02'), std::string::npos);
  sim.Command("L 0");
  EXPECT_EQ(LinkOf(sim.Status()), 0);
  from = sim.out.size();
  sim.RunFor(10 * kS);
  EXPECT_EQ(sim.Since(from), "");
}

// AMTOR monitoring loses sync now and then (ERROR); the program's Ctrl-Y resyncs.
TEST(Listen, AmtorErrorsAndResync) {
  Sim sim;
  sim.SetUp();
  sim.Send("AM\r");
  sim.Command("MON");
  bool error = false;
  for (int i = 0; i < 200 && !error; ++i) {
    sim.RunFor(100 * kMs);
    error = StatusProtocol(sim.Status()) == Protocol::kError;
  }
  ASSERT_TRUE(error);
  sim.Send("\x19", 400 * kMs);
  EXPECT_NE(StatusProtocol(sim.Status()), Protocol::kError);
  sim.Command("dd");
  EXPECT_EQ(LinkOf(sim.Status()), 0);
}

struct BroadcastCase {
  const char* name;
  std::vector<std::string> start;
  LinkCode link;
  std::string stop;
  uint64_t stop_within;
};

class BroadcastTest : public ::testing::TestWithParam<BroadcastCase> {};

// Unproto, FEC and RTTY: typed text goes out with its echo as delayed text; Ctrl-D ends after
// the buffer, "dd" at once.
TEST_P(BroadcastTest, EchoAndEnd) {
  const BroadcastCase& c = GetParam();
  Sim sim;
  sim.SetUp();
  for (const std::string& s : c.start) sim.Send(s);
  size_t from = sim.out.size();
  sim.Send("CQ CQ CQ DE NOCALL\r", 0);
  sim.RunFor(300 * kMs);
  sim.Send(c.stop, 0);
  sim.RunFor(c.stop_within);
  std::string text = sim.Since(from);
  EXPECT_NE(text.find("\x03" "C"), std::string::npos) << text;
  EXPECT_EQ(StatusLink(sim.Status()), c.link);
  EXPECT_FALSE(StatusTransmitting(sim.Status())) << "transmission ended";
  bool whole = text.find("CQ CQ CQ DE NOCALL\r") != std::string::npos;
  EXPECT_EQ(whole, c.stop == "\x04") << "Ctrl-D sends the buffer first, dd does not";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, BroadcastTest,
    ::testing::Values(
        BroadcastCase{"Unproto", {"\x1bU\r"}, LinkCode::kStandby, "\x04", 3 * kS},
        BroadcastCase{"UnprotoDd", {"\x1bU\r"}, LinkCode::kStandby, "\x1b" "dd\r", 3 * kS},
        BroadcastCase{"Fec", {"AM\r", "\x1b" "FEC\r"}, LinkCode::kStandby, "\x04", 8 * kS},
        BroadcastCase{"Rtty", {"\x1b" "BAU 75\r", "\x19"}, LinkCode::kRtty, "\x04", 4 * kS},
        BroadcastCase{"RttyClrThenCtrlD", {"\x1b" "BAU 45\r", "\x19"}, LinkCode::kRtty,
                      "\x1b" "CLR\r\x04", 2 * kS}),
    [](const auto& info) { return std::string(info.param.name); });

// In the mailbox a message is written after a line with "ENTER TEXT FOR", taken until ESC.
TEST(Mailbox, WriteListRead) {
  Sim sim;
  sim.SetUp();
  sim.Send("Myc DL9ZZ\r");
  size_t from = sim.out.size();
  sim.Send("B DL1ABC\r");
  sim.RunFor(200 * kMs);
  size_t at = sim.out.find("*** ENTER TEXT FOR DL1ABC", from);
  ASSERT_NE(at, std::string::npos) << sim.Since(from);
  sim.Send("HELLO HANS\rSEE YOU ON 14078\r", 10 * kMs);
  EXPECT_EQ(sim.ptc.TxBufferFill(), 0u) << "mailbox text is not sent over the air";
  std::string stored = sim.Ask("\x1b");
  EXPECT_NE(stored.find("Message 3 for DL1ABC stored, 28 bytes"), std::string::npos) << stored;
  std::string list = sim.Ask("b\r");
  EXPECT_NE(list.find("  3  DL9ZZ       DL1ABC"), std::string::npos) << list;
  EXPECT_NE(sim.Ask("B 3\r").find("HELLO HANS\rSEE YOU ON 14078\r"), std::string::npos);
}

// The same seed and input give the same bytes at the same times; another seed differs.
TEST(World, DeterministicFromSeed) {
  auto run = [](uint64_t seed) {
    Options o;
    o.seed = seed;
    o.incoming_calls = true;
    o.incoming_mean_s = 30;
    Sim sim(o);
    sim.SetUp();
    sim.Send("C DL1ABC\r");
    sim.RunFor(8 * kS);
    sim.Send("HELLO\r\x19");
    sim.RunFor(60 * kS);
    std::string trace = sim.out;
    for (uint64_t t : sim.times) trace += std::to_string(t) + ",";
    return trace;
  };
  EXPECT_EQ(run(7), run(7));
  EXPECT_NE(run(7), run(8));
}

}  // namespace
}  // namespace ptcsim::test

namespace ptcsim::test {
namespace {

// Started in a link, as a terminal program that ended without resetting the controller leaves
// it: the status request is answered at once with the PACTOR link, the station talks on without
// a new announcement, text without an ESC goes over the air, and a hard disconnect ends it.
TEST(StartLinked, InAPactorLinkInTerminalMode3) {
  Options o;
  o.start_linked = "G4RTZ";
  Sim sim(o);
  EXPECT_EQ(LinkOf(sim.Status()), 2);
  sim.RunFor(4 * kS);
  EXPECT_EQ(sim.Text().find("CONNECTED"), std::string::npos);
  EXPECT_NE(sim.Text().find("\x02"), std::string::npos) << "received text, marked as such";
  sim.Send("Term 3\r");
  sim.RunFor(kS);
  EXPECT_NE(sim.ptc.TextTaken().find("Term 3"), std::string::npos);
  size_t from = sim.out.size();
  sim.Command("DD");
  ASSERT_NE(sim.RunUntilText("*** DISCONNECTED FROM G4RTZ", 5 * kS, from), std::string::npos);
  EXPECT_EQ(LinkOf(sim.Status()), 0);

  Options unknown;
  unknown.start_linked = "NOCALL";
  Sim standby(unknown);
  EXPECT_EQ(standby.Status(), 0xFF) << "in standby, terminal mode 0, as switched on";
}

}  // namespace
}  // namespace ptcsim::test
