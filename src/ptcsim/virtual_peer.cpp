/*
 * Feeds serial bytes and virtual time to the controller model, then moves its due output onto the
 * line through Pump, which both entry points call last.
 */
#include "ptcsim/virtual_peer.h"

#include <algorithm>

namespace ptcsim {

namespace {
constexpr size_t kMaxOnWire = 2;
}

VirtualPeer::VirtualPeer(const Options& options) : controller_(options) {}

void VirtualPeer::Receive(uint8_t byte, uint64_t now_us, testhost::PeerLink& link) {
  controller_.Receive(byte, now_us);
  Pump(now_us, link);
}

void VirtualPeer::Advance(uint64_t now_us, testhost::PeerLink& link) {
  controller_.Advance(now_us);
  Pump(now_us, link);
}

void VirtualPeer::Pump(uint64_t now_us, testhost::PeerLink& link) {
  wake_us_ = kNever;
  while (controller_.NextEventUs() <= now_us) {
    if (link.InFlight() >= kMaxOnWire) {
      // One byte time on, a place on the wire may have come free.
      wake_us_ = now_us + Controller::ByteTimeUs(Baud());
      return;
    }
    std::optional<uint8_t> b = controller_.TakeOutput(now_us);
    // Without this return, a due event with no byte to give would keep the loop spinning.
    if (!b) return;
    link.Send(*b);
  }
}

uint64_t VirtualPeer::NextEventUs() const { return std::min(controller_.NextEventUs(), wake_us_); }

uint32_t VirtualPeer::Baud() const { return controller_.options().baud; }

}  // namespace ptcsim
