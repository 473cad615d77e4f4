// The switchable faults.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim.h"

namespace ptcsim::test {
namespace {

// Each test switches one fault through Options before the Sim is built, since the Sim takes them
// in its constructor, then calls SetUp and drives simulated time with Send and RunFor. The verdict
// comes from the output gathered in the Sim and from the controller's status. The garbage and
// phasing tests repeat their run with the fault off, so an effect that appears without its fault
// also fails.
TEST(Fault, SilentAnswersNothingAtAll) {
  Options o;
  o.fault_silent = true;
  Sim sim(o);
  sim.SetUp();
  sim.Send("\x1e");
  sim.Send("C DL1ABC\r");
  sim.RunFor(10 * kS);
  sim.Send(std::string(600, 'X'), 5 * kMs);  // not even XOFF
  sim.RunFor(10 * kS);
  EXPECT_EQ(sim.out, "");
  // The state is read from the model directly, because a status request over the line would get no
  // reply here.
  EXPECT_EQ(StatusLink(sim.ptc.Status()), LinkCode::kPactor) << "the model runs on";
}

TEST(Fault, GarbageNowAndThen) {
  for (bool garbage : {false, true}) {
    Options o;
    o.fault_garbage = garbage;
    Sim sim(o);
    sim.SetUp();
    size_t from = sim.out.size();
    sim.RunFor(60 * kS);
    std::string noise = sim.Since(from);
    if (!garbage) {
      EXPECT_EQ(noise, "");
      continue;
    }
    EXPECT_GE(noise.size(), 8u);
    // Noise must not contain bytes with a meaning on the line: XON and XOFF would disturb flow
    // control, and 0x1E is the status request byte.
    for (char c : noise) EXPECT_TRUE(c != '\x11' && c != '\x13' && c != '\x1e') << int(c);
    // Where char is signed, bytes from 0x80 up are negative and pass the first comparison; where
    // it is unsigned, they pass the second.
    EXPECT_TRUE(std::any_of(noise.begin(), noise.end(), [](char c) { return c < 0x20 || c > 0x7E; }));
  }
}

struct LossCase {
  const char* name;
  bool receiving;  // the station sends when the link goes
};

class LinkLossTest : public ::testing::TestWithParam<LossCase> {};

TEST_P(LinkLossTest, LostInTheMiddleOfATransfer) {
  Options o;
  o.fault_link_loss = true;
  Sim sim(o);
  sim.SetUp();
  sim.Send("C DL1ABC\r");
  ASSERT_NE(sim.PollUntilText("CONNECTED TO DL1ABC", 7 * kS), std::string::npos);
  size_t from = sim.out.size();
  std::string text;
  // Ten lines of 15 characters and twenty of 16 make 470 in all.
  for (int i = 0; i < 30; ++i) text += "LINE " + std::to_string(i) + " OF TEXT\r";
  if (GetParam().receiving) sim.Send("\x19");
  else sim.Send(text, 30 * kMs);
  // Searching from the mark set before sending also finds a failure that came while the text was
  // still being typed.
  size_t lost = sim.RunUntilText("*** LINK FAILURE WITH DL1ABC", 60 * kS, from);
  ASSERT_NE(lost, std::string::npos);
  // Some text had gone over the link, but not all of it.
  std::string before = sim.Text(from).substr(0, sim.Text(from).find("*** LINK"));
  EXPECT_GE(before.size(), 30u);
  if (!GetParam().receiving) {
    EXPECT_EQ(before.find(text), std::string::npos);
  }
  EXPECT_EQ(sim.Status(), MakeStatus(LinkCode::kStandby, false, Protocol::kIdle));
  // Text still waiting when the link fails is dropped, so it cannot go out on a later link.
  EXPECT_EQ(sim.ptc.TxBufferFill(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Directions, LinkLossTest,
                         ::testing::Values(LossCase{"Sending", false}, LossCase{"Receiving", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// With the phasing fault a link reports PHASE now and then, and no text moves meanwhile;
// without it, never.
TEST(Fault, PhasingInterruptsTheLink) {
  for (bool phasing : {false, true}) {
    Options o;
    o.fault_phasing = phasing;
    Sim sim(o);
    sim.SetUp();
    sim.Send("C DL1ABC\r");
    ASSERT_NE(sim.PollUntilText("CONNECTED TO DL1ABC", 7 * kS), std::string::npos);
    sim.Send(std::string(400, 'Q'), 0);
    int phase_reports = 0;
    bool moved_while_phasing = false;
    for (int i = 0; i < 200; ++i) {
      size_t before = sim.Text().size();
      uint8_t s = sim.Status();
      sim.RunFor(150 * kMs);
      uint8_t after = sim.Status();
      if (StatusProtocol(s) == Protocol::kPhase) {
        ++phase_reports;
        EXPECT_EQ(StatusLink(s), LinkCode::kPactor);
        EXPECT_TRUE(StatusTransmitting(s)) << "phasing keeps the direction";
        // PHASE must show at both ends of the 150 ms step, as text may rightly move once phasing
        // has ended within it.
        if (StatusProtocol(after) == Protocol::kPhase && sim.Text().size() > before) moved_while_phasing = true;
      }
    }
    EXPECT_EQ(phase_reports > 0, phasing);
    EXPECT_FALSE(moved_while_phasing);
  }
}

}  // namespace
}  // namespace ptcsim::test
