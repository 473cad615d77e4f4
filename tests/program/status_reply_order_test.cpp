// A command that sets the link state itself, with no flush after its command bytes, taken in
// the pass right after a status request: the controller's reply to that request is already in
// the ring when the command runs, and tells of the state the command has just left. It must not
// undo the command; the reply to the next request is the one that confirms or corrects it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "host/test/keys.h"
#include "link/receive_stream.h"
#include "program/session_fixture.h"

namespace {

using sessiontest::Session;
namespace keys = testhost::keys;

struct Case {
  const char* what;
  std::vector<pc::KeyEvent> before;  // the state to leave, from standby
  pc::KeyEvent command;
  std::vector<pc::KeyEvent> after;  // into the command's prompt
  char left;                        // LinkState before the command
  std::string sent;                 // the command's bytes
  char state;                       // LinkState after it, and after the next reply
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

// When the last byte `b` went on the wire in direction `dir` (sent) or reached its end.
uint64_t LastUs(const testhost::TestHost& host, testhost::WireByte::Dir dir, uint8_t b, bool sent) {
  for (auto it = host.Wire().rbegin(); it != host.Wire().rend(); ++it)
    if (it->com == 1 && it->dir == dir && it->byte == b) return sent ? it->sent_us : it->arrive_us;
  return 0;
}

// When the first reply (1Eh from the controller) reached the program at or after from_us.
uint64_t ReplyArrivalUs(const testhost::TestHost& host, uint64_t from_us) {
  for (const auto& w : host.Wire())
    if (w.com == 1 && w.dir == testhost::WireByte::Dir::kToProgram && w.byte == 0x1E &&
        w.arrive_us >= from_us)
      return w.arrive_us;
  return UINT64_MAX;
}

class StatusReplyOrder : public ::testing::TestWithParam<Case> {};

TEST_P(StatusReplyOrder, AReplyAskedForBeforeTheCommandChangesNothing) {
  const Case& c = GetParam();
  Session s;
  uint64_t asked_us = 0, command_ms = 0;
  char before = 0, after_stale = 0, after_next = 0;
  s.steps = {
      {"standby", [&] { return s.Standby(); },
       [&] {
         for (const auto& k : c.before) s.host.Press(k);
       }},
      // Once the state has settled, the key is pressed while a status request is paced (the
      // pass that sent it is not over), so that the next pass takes it.
      {"a status request", [&] {
         const uint64_t now = s.host.NowMs() * 1000;
         const uint64_t asked = LastUs(s.host, testhost::WireByte::Dir::kToPeer, 0x1E, true);
         return now > (s.step_ms.back() + 3000) * 1000 && asked + 10'000 > now;
       },
       [&] {
         asked_us = LastUs(s.host, testhost::WireByte::Dir::kToPeer, 0x1E, true);
         before = koba::LinkState;
         s.PressCommand(c.command, command_ms);
         for (const auto& k : c.after) s.host.Press(k);
       }},
      {"the command and the reply before it", [&] {
         return s.PolledSince(command_ms) && s.host.KeysWaiting() == 0;
       },
       [&] { after_stale = koba::LinkState; }},
      {"the next replies", [&] { return s.host.NowMs() > s.step_ms.back() + 2000; },
       [&] { after_next = koba::LinkState; }},
  };
  ASSERT_TRUE(s.RunAllSteps());
  ASSERT_EQ(before, c.left);
  EXPECT_EQ(s.CommandTextFrom(command_ms), c.sent);
  // The race itself: the reply to the request was in before the command's first byte went out.
  const std::vector<sessiontest::Sent> command = s.CommandFrom(command_ms);
  ASSERT_FALSE(command.empty());
  EXPECT_LT(ReplyArrivalUs(s.host, asked_us), command.front().ms * 1000);
  EXPECT_EQ(after_stale, c.state) << "after the reply asked for before the command";
  EXPECT_EQ(after_next, c.state) << "after the replies asked for since";
}

const Case kCases[] = {
    {"ListenF5Cancelled", {keys::F(6)}, keys::F(5), {keys::kEsc}, 'L', "<1B>dd<0D>", 'S'},
    {"AmtorListenF5Cancelled", {keys::F(3), keys::F(6)}, keys::F(5), {keys::kEsc}, 'L',
     "<1B>dd<0D>", 'S'},
    {"RttyTransmitOn", {keys::F(4), keys::kEnter}, keys::F(7), {}, 'S', "<19>", 'U'},
};

INSTANTIATE_TEST_SUITE_P(Commands, StatusReplyOrder, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.what; });

}  // namespace
