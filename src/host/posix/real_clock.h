// The real host's clock: the monotonic clock in microseconds and the local date and time.
#pragma once

#include <cstdint>
#include <ctime>

#include "pc/host.h"

namespace hostposix {

uint64_t MonotonicUs();
// The monotonic clock as of the kernel's last tick: never ahead of MonotonicUs and at most a
// tick (a few milliseconds) behind it, at a fifth of its cost. For "has this much time passed
// at least" on paths the program takes for every byte.
uint64_t CoarseMonotonicUs();
pc::DateTime LocalDateTime();
// A time in seconds since the epoch as local date and time (whole seconds).
pc::DateTime ToDateTime(time_t t);

}  // namespace hostposix
