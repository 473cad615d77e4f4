#include "pc/clock.h"

#include <algorithm>

#include "common/calendar.h"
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

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) { return calendar::DaysFromCivil(y, m, d); }

void CivilFromDays(int64_t days, int64_t& y, unsigned& m, unsigned& d) {
  const calendar::CivilDate date = calendar::CivilFromDays(days);
  y = date.year;
  m = date.month;
  d = date.day;
}

DateTime ToUtc(const DateTime& local) {
  const int64_t minutes = DaysFromCivil(local.year, local.month, local.day) * 1440 +
                          local.hour * 60 + local.minute - local.utc_offset_minutes;
  const int64_t days = minutes >= 0 ? minutes / 1440 : (minutes - 1439) / 1440;
  const int64_t rest = minutes - days * 1440;
  int64_t y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  DateTime utc = local;
  utc.year = static_cast<uint16_t>(y);
  utc.month = static_cast<uint8_t>(m);
  utc.day = static_cast<uint8_t>(d);
  utc.weekday = static_cast<uint8_t>(calendar::Weekday(days));
  utc.hour = static_cast<uint8_t>(rest / 60);
  utc.minute = static_cast<uint8_t>(rest % 60);
  utc.utc_offset_minutes = 0;
  return utc;
}

void Delay(unsigned ms) {
  if (ms == 0) {  // no time to pass: the devices are served, as at every delay
    Service();
    return;
  }
  Host& h = host();
  const uint64_t deadline = h.NowUs() + uint64_t{ms} * 1000;
  for (;;) {
    Service();
    // An end request is taken in a pause too: the program's paced loops (a byte every
    // character delay) may run for as long as the controller keeps sending.
    internal::CheckEnd();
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

void PauseForKey(unsigned before_ms, unsigned pause_ms, unsigned after_ms) {
  Host& h = host();
  const uint64_t open = h.NowUs() + uint64_t{before_ms} * 1000;  // a key ends the pause from here
  const uint64_t pause_end = open + uint64_t{pause_ms} * 1000;
  const uint64_t after_us = uint64_t{after_ms} * 1000;
  uint64_t deadline = pause_end + after_us;
  bool pause_over = false;
  for (;;) {
    Service();
    internal::CheckEnd();
    const uint64_t now = h.NowUs();
    if (!pause_over && now >= open && (internal::KeyWaiting() || now >= pause_end)) {
      pause_over = true;
      deadline = std::min(now, pause_end) + after_us;
    }
    if (now >= deadline) return;
    // A key that came before the pause began ends it when it begins.
    const bool key_early = !pause_over && internal::KeyWaiting();
    internal::WaitHostForKey(key_early ? open : deadline);
  }
}

uint64_t Millis() { return host().NowUs() / 1000; }

}  // namespace pc
