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

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t days, int64_t& y, unsigned& m, unsigned& d) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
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
  utc.weekday = static_cast<uint8_t>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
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
