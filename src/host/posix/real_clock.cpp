/*
 * Reads the monotonic and real-time clocks and turns real time into pc::DateTime. ToDateTime does
 * the zone conversion for whole seconds, and WithHundredths adds the fraction from the same
 * timespec. LocalClock keeps its last conversion and moves only the seconds on while the minute
 * lasts.
 */
#include "host/posix/real_clock.h"

#include <sys/time.h>
#include <time.h>

namespace hostposix {

uint64_t MonotonicUs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

bool MonotonicReached(uint64_t at_us) {
  // The coarse clock lags the monotonic one by at most its resolution, a tick.
  static const uint64_t tick_us = [] {
    struct timespec res;
    if (clock_getres(CLOCK_MONOTONIC_COARSE, &res) != 0) return uint64_t{0};
    // The 1 makes up for the nanoseconds lost in the division and keeps the value above 0, which
    // stands for no coarse clock: 4 ms gives 4001.
    return static_cast<uint64_t>(res.tv_sec) * 1000000u + static_cast<uint64_t>(res.tv_nsec) / 1000u + 1;
  }();
  struct timespec ts;
  if (tick_us && clock_gettime(CLOCK_MONOTONIC_COARSE, &ts) == 0) {
    const uint64_t coarse =
        static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
    // With a tick of 4001, a coarse 1000000 and at_us 1010000, the exact clock cannot be past
    // 1004001, so it is not read.
    if (coarse + tick_us < at_us) return false;
  }
  return MonotonicUs() >= at_us;
}

pc::DateTime ToDateTime(time_t t) {
  struct tm tm;
  localtime_r(&t, &tm);
  pc::DateTime d;
  d.year = static_cast<uint16_t>(tm.tm_year + 1900);
  d.month = static_cast<uint8_t>(tm.tm_mon + 1);
  d.day = static_cast<uint8_t>(tm.tm_mday);
  d.weekday = static_cast<uint8_t>(tm.tm_wday);
  d.hour = static_cast<uint8_t>(tm.tm_hour);
  d.minute = static_cast<uint8_t>(tm.tm_min);
  d.second = static_cast<uint8_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);  // a leap second
  d.utc_offset_minutes = static_cast<int16_t>(tm.tm_gmtoff / 60);
  return d;
}

namespace {

pc::DateTime WithHundredths(pc::DateTime d, const struct timespec& ts) {
  d.hundredths = static_cast<uint8_t>(ts.tv_nsec / 10000000);
  return d;
}

}  // namespace

pc::DateTime LocalDateTime() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return WithHundredths(ToDateTime(ts.tv_sec), ts);
}

pc::DateTime LocalClock::Now() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return At(ts);
}

pc::DateTime LocalClock::At(const struct timespec& ts) {
  // A later second of the same minute differs in its seconds alone: the zone's offset changes
  // at the turn of a minute.
  if (ts.tv_sec > second_ && ts.tv_sec - second_ < 60 - at_.second) {
    // From second 57, a time 2 seconds later passes (2 < 3) and gives 59; 3 later is the next
    // minute and is converted afresh, as are earlier times.
    at_.second = static_cast<uint8_t>(at_.second + (ts.tv_sec - second_));
    second_ = ts.tv_sec;
  } else if (ts.tv_sec != second_) {
    at_ = ToDateTime(ts.tv_sec);
    second_ = ts.tv_sec;
  }
  return WithHundredths(at_, ts);
}

}  // namespace hostposix
