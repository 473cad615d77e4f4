// The real host's clock: the monotonic clock in microseconds and the local date and time.
#pragma once

#include <cstdint>

#include "pc/host.h"

namespace hostposix {

uint64_t MonotonicUs();
pc::DateTime LocalDateTime();

}  // namespace hostposix
