// Runs a Controller on the real monotonic clock, for `koba --demo` and the `ptcsim` tool.
// Not thread-safe: one thread writes, reads and sleeps until NextEventUs.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "ptcsim/controller.h"

namespace ptcsim {

class RealtimeController {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr uint64_t kNever = Controller::kNever;

  explicit RealtimeController(const Options& options = {});
  // With a clock of the caller's, in microseconds (the host's, or a test's). The controller's
  // own time starts at 0 when it is made, whatever that clock reads then.
  RealtimeController(const Options& options, std::function<uint64_t()> now_us);

  // A byte from the terminal program, now.
  void Write(uint8_t byte);
  // The next byte for the terminal program whose time has come, if any.
  std::optional<uint8_t> Read();
  // Microseconds from now until Read or the model has something to do: 0 when that is now,
  // kNever when nothing is due until the program writes.
  uint64_t NextEventUs() const;
  // The same as a point on the steady clock (time_point::max() for never).
  Clock::time_point NextEventTime() const;

  Controller& controller() { return controller_; }

 private:
  uint64_t Now() const;

  Controller controller_;
  std::function<uint64_t()> now_us_;
  uint64_t base_us_ = 0;  // what now_us_ read when the controller was made
  Clock::time_point start_;
};

}  // namespace ptcsim
