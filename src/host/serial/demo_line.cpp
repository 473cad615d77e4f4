/*
 * Passes a port's bytes to a controller simulated in this process. Configure, SetControl and
 * Transmit create it on first use; Receive and NextEventUs do not.
 */
#include "host/serial/demo_line.h"

namespace hostreal {

DemoLine::DemoLine(std::function<uint64_t()> now_us, ptcsim::Options options)
    : now_us_(std::move(now_us)), options_(std::move(options)) {}

ptcsim::RealtimeController& DemoLine::Start() {
  if (!controller_) controller_ = std::make_unique<ptcsim::RealtimeController>(options_, now_us_);
  return *controller_;
}

void DemoLine::Configure(const pc::LineParams&) { Start(); }

void DemoLine::SetControl(bool, bool) { Start(); }

std::optional<uint8_t> DemoLine::Receive() {
  if (!controller_) return std::nullopt;
  return controller_->Read();
}

void DemoLine::Transmit(uint8_t byte) {
  sent_us_ = now_us_();
  Start().Write(byte);
}

uint64_t DemoLine::NextEventUs() const {
  if (!controller_) return kNever;
  uint64_t in = controller_->NextEventUs();
  // The controller gives a wait, the caller wants a point in time: 500 at 2000 becomes 2500.
  return in == kNever ? kNever : now_us_() + in;
}

}  // namespace hostreal
