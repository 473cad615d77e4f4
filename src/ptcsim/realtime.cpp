#include "ptcsim/realtime.h"

namespace ptcsim {

RealtimeController::RealtimeController(const Options& options)
    : controller_(options), start_(Clock::now()) {}

RealtimeController::RealtimeController(const Options& options, std::function<uint64_t()> now_us)
    : controller_(options),
      now_us_(std::move(now_us)),
      base_us_(now_us_ ? now_us_() : 0),
      start_(Clock::now()) {}

uint64_t RealtimeController::Now() const {
  if (now_us_) return now_us_() - base_us_;
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start_).count());
}

void RealtimeController::Write(uint8_t byte) { controller_.Receive(byte, Now()); }

std::optional<uint8_t> RealtimeController::Read() { return controller_.TakeOutput(Now()); }

uint64_t RealtimeController::NextEventUs() const {
  uint64_t next = controller_.NextEventUs();
  if (next == kNever) return kNever;
  uint64_t now = Now();
  return next > now ? next - now : 0;
}

RealtimeController::Clock::time_point RealtimeController::NextEventTime() const {
  uint64_t next = controller_.NextEventUs();
  if (next == kNever) return Clock::time_point::max();
  if (now_us_) return Clock::now() + std::chrono::microseconds(NextEventUs());
  return start_ + std::chrono::microseconds(next);
}

}  // namespace ptcsim
