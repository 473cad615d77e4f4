#include "host/serial/demo_line.h"

namespace hostreal {

DemoLine::DemoLine(std::function<uint64_t()> now_us, ptcsim::Options options)
    : now_us_(std::move(now_us)), options_(std::move(options)) {}

ptcsim::Controller& DemoLine::Start() {
  if (!controller_) controller_ = std::make_unique<ptcsim::Controller>(options_);
  return *controller_;
}

void DemoLine::Configure(const pc::LineParams&) { Start(); }

void DemoLine::SetControl(bool, bool) { Start(); }

std::optional<uint8_t> DemoLine::Receive() {
  if (!controller_) return std::nullopt;
  uint64_t now = now_us_();
  controller_->Advance(now);
  return controller_->TakeOutput(now);
}

void DemoLine::Transmit(uint8_t byte) { Start().Receive(byte, now_us_()); }

uint64_t DemoLine::NextEventUs() const {
  return controller_ ? controller_->NextEventUs() : ptcsim::Controller::kNever;
}

}  // namespace hostreal
