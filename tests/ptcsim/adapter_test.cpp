// The two ways of running the model on a clock: the test host's line and the real clock.
#include <gtest/gtest.h>

#include <deque>

#include "ptcsim/realtime.h"
#include "ptcsim/virtual_peer.h"
#include "sim.h"

namespace ptcsim::test {
namespace {

// A wire that delivers each byte one byte time after the previous one, as the test host does.
class FakeWire : public testhost::PeerLink {
 public:
  explicit FakeWire(uint32_t baud) : byte_us_(Controller::ByteTimeUs(baud)) {}
  void Send(uint8_t byte) override {
    last_ = std::max(last_, now) + byte_us_;
    queue_.push_back({last_, byte});
    max_in_flight = std::max(max_in_flight, queue_.size());
  }
  size_t InFlight() const override { return queue_.size(); }
  void Deliver() {
    while (!queue_.empty() && queue_.front().first <= now) {
      received += static_cast<char>(queue_.front().second);
      queue_.pop_front();
    }
  }
  uint64_t NextDelivery() const { return queue_.empty() ? Controller::kNever : queue_.front().first; }

  uint64_t now = 0;
  std::string received;
  size_t max_in_flight = 0;

 private:
  uint64_t byte_us_;
  uint64_t last_ = 0;
  std::deque<std::pair<uint64_t, uint8_t>> queue_;
};

// The peer hands the line what the controller says, keeping the wire short so that XOFF acts
// within a byte or two, and gets the same bytes as the bare model.
TEST(VirtualPeer, FeedsTheLineLikeTheModel) {
  Options o;
  o.baud = 4800;
  VirtualPeer peer(o);
  EXPECT_EQ(peer.Baud(), 4800u);
  FakeWire wire(o.baud);
  auto run_until = [&](uint64_t end) {
    for (;;) {
      uint64_t t = std::min(peer.NextEventUs(), wire.NextDelivery());
      if (t > end) break;
      wire.now = std::max(wire.now, t);
      wire.Deliver();
      peer.Advance(wire.now, wire);
    }
    wire.now = end;
    wire.Deliver();
  };
  const std::string input = "\x1bPT\rTerm 3\rhelp\r";
  for (char c : input) {
    peer.Receive(static_cast<uint8_t>(c), wire.now, wire);
    run_until(wire.now + 20 * kMs);
  }
  run_until(wire.now + 10 * kS);
  EXPECT_LE(wire.max_in_flight, 2u);

  Sim bare(o);
  bare.Send(input);
  bare.RunFor(10 * kS);
  EXPECT_EQ(wire.received, bare.out);
  EXPECT_NE(wire.received.find("PTC commands"), std::string::npos);
}

TEST(Realtime, PacesOnItsClock) {
  uint64_t now = 5 * kS;
  RealtimeController ptc(Options{}, [&now] { return now; });
  EXPECT_EQ(ptc.NextEventUs(), RealtimeController::kNever);
  EXPECT_EQ(ptc.NextEventTime(), RealtimeController::Clock::time_point::max());
  ptc.Write(0x1b);
  std::optional<uint8_t> b = ptc.Read();
  ASSERT_TRUE(b);
  EXPECT_EQ(*b, '\r');
  EXPECT_FALSE(ptc.Read()) << "the next byte waits for its time on the line";
  uint64_t byte_us = Controller::ByteTimeUs(9600);
  EXPECT_EQ(ptc.NextEventUs(), byte_us);
  auto until = ptc.NextEventTime() - RealtimeController::Clock::now();
  EXPECT_LE(std::chrono::duration_cast<std::chrono::microseconds>(until).count(), int64_t(byte_us));
  now += byte_us;
  EXPECT_EQ(ptc.NextEventUs(), 0u);
  EXPECT_EQ(ptc.Read(), std::optional<uint8_t>('p'));
}

// The demo's controller is made on a clock that has run since the machine started (hours):
// its own time still starts at 0, so the first station calls in after the designed pause
// (60 to 180 s), not at once during the set-up.
TEST(Realtime, ItsTimeStartsWhenItIsMade) {
  uint64_t now = 7200 * kS;  // two hours of uptime
  Options options;
  options.incoming_calls = true;
  RealtimeController ptc(options, [&now] { return now; });
  std::string out;
  auto drain = [&] {
    while (auto b = ptc.Read()) out += static_cast<char>(*b);
  };
  ptc.Write(0x1b);  // command mode, as the set-up leaves it
  ptc.Write('\r');
  for (int s = 0; s < 55; ++s) {
    now += kS;
    drain();
  }
  EXPECT_EQ(out.find("CONNECTED"), std::string::npos) << out;
  for (int s = 0; s < 130; ++s) {
    now += kS;
    drain();
  }
  EXPECT_NE(out.find("CONNECTED"), std::string::npos) << "a station calls in within 185 s";
}

}  // namespace
}  // namespace ptcsim::test
