// The real host's clock: the monotonic clock in microseconds and the local date and time.
#pragma once

#include <cstdint>
#include <ctime>

#include "pc/host.h"

namespace hostposix {

uint64_t MonotonicUs();
pc::DateTime LocalDateTime();
// A time in seconds since the epoch as local date and time (whole seconds).
pc::DateTime ToDateTime(time_t t);

}  // namespace hostposix
