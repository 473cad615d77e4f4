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

namespace {

// A pause that is owed (HoldPause) or being waited (PauseForKey): a key ends it from `open` on,
// else it ends at `pause_end`; `after` more follows either way, to `end`.
struct Pause {
  bool held = false;
  bool input_held = false;  // no serial byte reaches a UART until it is over
  bool pause_over = false;
  uint64_t open = 0, pause_end = 0, after = 0, end = 0;
};
Pause g_pause;

// Lateness of the delays, made up in the delays that follow at once: a delay that ended late
// (the host slept on, or was late to wake) shortens the next by as much, so that a run of
// delays lasts what their sum asks. At most kMakeUpUs is owed, and only to a delay that starts
// within kMakeUpGapUs of the one that ended late (the program did nothing else meanwhile). Only
// such a delay may be slept on: one after other work (a byte waited for, a key) is taken as
// asked, as nothing follows to make it up.
constexpr uint64_t kMakeUpUs = 40000;
constexpr uint64_t kMakeUpGapUs = 2000;
struct MakeUp {
  uint64_t owed = 0;      // microseconds
  uint64_t ended_at = 0;  // when the delay that left them ended
};
MakeUp g_make_up;

void BeginPause(unsigned before_ms, unsigned pause_ms, unsigned after_ms, bool input_held) {
  Pause& p = g_pause;
  p.held = true;
  p.input_held = input_held;
  p.pause_over = false;
  p.open = host().NowUs() + uint64_t{before_ms} * 1000;
  p.pause_end = p.open + uint64_t{pause_ms} * 1000;
  p.after = uint64_t{after_ms} * 1000;
  p.end = p.pause_end + p.after;
}

// Brings the pause up to `now`; true while it still holds.
bool Holds(uint64_t now) {
  Pause& p = g_pause;
  if (!p.held) return false;
  if (!p.pause_over && now >= p.open && (internal::KeyWaiting() || now >= p.pause_end)) {
    p.pause_over = true;
    p.end = std::min(now, p.pause_end) + p.after;
  }
  if (now < p.end) return true;
  p.held = false;
  return false;
}

// Where a sleep in the pause ends: a key that came before the pause opened ends it as it opens.
uint64_t PauseWake() {
  return !g_pause.pause_over && internal::KeyWaiting() ? g_pause.open : g_pause.end;
}

}  // namespace

namespace internal {

void SitOutPause() {
  if (!g_pause.held) return;
  Host& h = host();
  for (;;) {
    Service();
    CheckEnd();
    if (!Holds(h.NowUs())) return;
    WaitHostForKey(PauseWake());
  }
}

bool InputHeld() { return g_pause.held && g_pause.input_held && Holds(host().NowUs()); }

void ResetClock() {
  g_pause = Pause{};
  g_make_up = MakeUp{};
}

void ClockGlobals(GlobalState& each) {
  each(g_pause);
  each(g_make_up);
}

}  // namespace internal

void Delay(unsigned ms) {
  internal::SitOutPause();
  if (ms == 0) {  // no time to pass: the devices are served, as at every delay
    Service();
    return;
  }
  Host& h = host();
  const uint64_t start = h.NowUs();
  const uint64_t length = uint64_t{ms} * 1000;
  const bool in_run = g_make_up.ended_at != 0 && start <= g_make_up.ended_at + kMakeUpGapUs;
  uint64_t owed = in_run ? g_make_up.owed : 0;
  const uint64_t made_up = std::min(owed, length);
  owed -= made_up;
  const uint64_t deadline = start + length - made_up;
  // What is still owed is at most kMakeUpUs: the rest of the run may make up as much again.
  const uint64_t latest = in_run ? deadline + kMakeUpUs - owed : deadline;
  for (;;) {
    Service();
    // An end request is taken in a pause too: the program's paced loops (a byte every
    // character delay) may run for as long as the controller keeps sending.
    internal::CheckEnd();
    const uint64_t now = h.NowUs();
    if (now >= deadline) {
      g_make_up.owed = std::min(owed + (now - deadline), kMakeUpUs);
      g_make_up.ended_at = now;
      return;
    }
    internal::WaitHostPaced(deadline, latest);
  }
}

bool WaitEvent(unsigned max_ms) {
  Host& h = host();
  bool in_pause = g_pause.held;  // a held pause comes first
  // Bytes that come during a held pause wait in the host, so the count moves only at its end.
  const uint64_t received = internal::BytesReceived();
  uint64_t deadline = h.NowUs() + uint64_t{max_ms} * 1000;
  bool woke_in_pause = false, whole_sleep = false;
  for (;;) {
    Service();
    internal::CheckEnd();
    const uint64_t now = h.NowUs();
    if (in_pause) {
      if (Holds(now)) {
        // One sleep for the pause and the wait after it while nothing comes; after a wake in
        // the pause its rest is slept out with serial bytes left in the host.
        whole_sleep = !woke_in_pause && !internal::KeyWaiting();
        woke_in_pause = true;
        if (whole_sleep)
          internal::WaitHost(g_pause.end + uint64_t{max_ms} * 1000);
        else
          internal::WaitHostForKey(PauseWake());
        continue;
      }
      in_pause = false;
      deadline = g_pause.end + uint64_t{max_ms} * 1000;
      // Over, and the wait with it when a key ended it or bytes came during it (or max_ms is
      // 0); unless the one sleep went on past its end: then the wait after it was waited.
      if (!(whole_sleep && now > g_pause.end)) {
        if (internal::KeyWaiting() || internal::BytesReceived() != received) return false;
        if (now >= deadline) return false;
        internal::WaitHost(deadline);
        continue;
      }
    }
    if (internal::KeyWaiting() || internal::BytesReceived() != received) return true;
    if (now >= deadline) return true;
    internal::WaitHost(deadline);
  }
}

void PauseForKey(unsigned before_ms, unsigned pause_ms, unsigned after_ms) {
  internal::SitOutPause();
  BeginPause(before_ms, pause_ms, after_ms, false);
  internal::SitOutPause();
}

void HoldPause(unsigned before_ms, unsigned pause_ms, unsigned after_ms) {
  internal::SitOutPause();
  BeginPause(before_ms, pause_ms, after_ms, true);
}

bool PauseHeld() { return g_pause.held; }

uint64_t HeldPauseEnd() { return (g_pause.held ? g_pause.end : host().NowUs()) / 1000; }

uint64_t Millis() { return host().NowUs() / 1000; }

uint64_t Micros() { return host().NowUs(); }

}  // namespace pc
