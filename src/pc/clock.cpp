#include "pc/clock.h"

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

uint64_t Millis() { return host().NowUs() / 1000; }

}  // namespace pc
