#include "pc/clock.h"

#include "pc/internal.h"

namespace pc {

void GetTime(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths) {
  DateTime t = host().LocalTime();
  hour = t.hour;
  minute = t.minute;
  second = t.second;
  hundredths = t.hundredths;
}

void GetDate(uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& weekday) {
  DateTime t = host().LocalTime();
  year = t.year;
  month = t.month;
  day = t.day;
  weekday = t.weekday;
}

DateTime Now() { return host().LocalTime(); }

void Delay(unsigned ms) {
  Host& h = host();
  const uint64_t deadline = h.NowUs() + uint64_t{ms} * 1000;
  for (;;) {
    Service();
    if (h.NowUs() >= deadline) return;
    internal::WaitHost(deadline);
  }
}

void WaitEvent(unsigned max_ms) {
  Host& h = host();
  const uint64_t deadline = h.NowUs() + uint64_t{max_ms} * 1000;
  const uint64_t received = internal::BytesReceived();
  for (;;) {
    Service();
    internal::CheckEnd();
    if (internal::KeyWaiting() || internal::BytesReceived() != received) return;
    if (h.NowUs() >= deadline) return;
    internal::WaitHost(deadline);
  }
}

uint64_t Millis() { return host().NowUs() / 1000; }

}  // namespace pc
