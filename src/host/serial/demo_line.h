// `koba --demo`: a COM port whose far end is the controller stand-in, running in real time in
// this process. The stand-in starts when the program first programs the port's UART.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "pc/host.h"
#include "ptcsim/realtime.h"

namespace hostreal {

class DemoLine : public pc::SerialLine {
 public:
  static constexpr uint64_t kNever = ptcsim::RealtimeController::kNever;
  // `now_us`: the host's monotonic clock.
  DemoLine(std::function<uint64_t()> now_us, ptcsim::Options options = {});

  bool Alive() override { return true; }
  void Configure(const pc::LineParams& params) override;
  void SetControl(bool dtr, bool rts) override;
  uint8_t ModemStatus() override { return pc::kCts | pc::kDsr | pc::kDcd; }
  std::optional<uint8_t> Receive() override;
  void Transmit(uint8_t byte) override;

  // The stand-in runs (the program has programmed the port's UART); before, Receive gives
  // nothing.
  bool Started() const { return controller_ != nullptr; }
  // The host time at which the stand-in next has something to do (kNever when idle).
  uint64_t NextEventUs() const;
  // The host time at which a byte last went to the stand-in (0: never).
  uint64_t SentUs() const { return sent_us_; }

 private:
  ptcsim::RealtimeController& Start();
  std::function<uint64_t()> now_us_;
  ptcsim::Options options_;
  std::unique_ptr<ptcsim::RealtimeController> controller_;
  uint64_t sent_us_ = 0;
};

}  // namespace hostreal
