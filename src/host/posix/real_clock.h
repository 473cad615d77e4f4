// The real host's clock: the monotonic clock in microseconds and the local date and time.
#pragma once

#include <cstdint>
#include <ctime>

#include "pc/host.h"

namespace hostposix {

uint64_t MonotonicUs();
// Whether the monotonic clock has reached at_us, asked on paths the program takes for every
// byte: the kernel's last tick (a fifth of the cost of reading the clock) answers "not yet"
// while at_us lies more than a tick ahead of it, the clock itself otherwise.
bool MonotonicReached(uint64_t at_us);
pc::DateTime LocalDateTime();
// A time in seconds since the epoch as local date and time (whole seconds).
pc::DateTime ToDateTime(time_t t);

// LocalDateTime for a caller that reads it often: the date and time of a minute are worked out
// once (the zone's rules are looked up then), its seconds and hundredths at every reading.
class LocalClock {
 public:
  pc::DateTime Now();
  // The same for the time `ts` of the real-time clock, the readings in any order.
  pc::DateTime At(const struct timespec& ts);

 private:
  time_t second_ = -1;
  pc::DateTime at_;
};

}  // namespace hostposix
