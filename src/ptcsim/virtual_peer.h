// The controller stand-in at the far end of a virtual serial line of the test host: virtual
// time, fully deterministic from the seed.
#pragma once

#include <cstddef>  // serial_peer.h uses size_t without including it
#include <cstdint>

#include "host/test/serial_peer.h"
#include "ptcsim/controller.h"

namespace ptcsim {

class VirtualPeer : public testhost::SerialPeer {
 public:
  explicit VirtualPeer(const Options& options = {});

  void Receive(uint8_t byte, uint64_t now_us, testhost::PeerLink& link) override;
  void Advance(uint64_t now_us, testhost::PeerLink& link) override;
  uint64_t NextEventUs() const override;
  uint32_t Baud() const override;

  // The model itself, for tests that look at its state.
  Controller& controller() { return controller_; }

 private:
  // Hands the controller's due bytes to the line, keeping at most two on the wire so that an
  // XOFF from the program stops the flow as on a real UART.
  void Pump(uint64_t now_us, testhost::PeerLink& link);

  Controller controller_;
  uint64_t wake_us_ = kNever;  // when a byte held back by a full wire may go
};

}  // namespace ptcsim
