// Time of day, date, millisecond delays and the idle wait.
#pragma once

#include <cstdint>

#include "pc/host.h"

namespace pc {

void GetTime(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths);
void GetDate(uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& weekday);
// Date and time of day read together (no midnight between them), with the zone's offset.
DateTime Now();
// The same moment in UTC (utc_offset_minutes 0): the date and time less the zone's offset.
DateTime ToUtc(const DateTime& local);
// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d);
void CivilFromDays(int64_t days, int64_t& y, unsigned& m, unsigned& d);
void Delay(unsigned ms);  // interrupts keep being serviced meanwhile
// Waits at most max_ms, returning as soon as a key waits or a serial byte has arrived. A held
// pause (HoldPause) is part of the wait, slept as one with it: max_ms counts from its end, a
// key that ends it ends the wait too (when the pause lets it through), and serial bytes that
// came during it end the wait at its end. False when the wait ended with a held pause.
bool WaitEvent(unsigned max_ms);
// Delay(before_ms), then a pause of pause_ms that a waiting key ends, then Delay(after_ms), as
// one wait: serial bytes that arrive meanwhile are taken at its end (the caller makes sure
// that there is room for them), so that the host sleeps once unless a key comes.
void PauseForKey(unsigned before_ms, unsigned pause_ms, unsigned after_ms);
// The same pause, held: the caller goes on at once with what the pause would not change, and
// the next wait of the machine begins with the pause. Until it is over no serial byte reaches a
// UART (the bytes wait in the host; the caller makes sure there is room for them then), and
// KeyPressed finds a key only at the moment the pause lets it through.
void HoldPause(unsigned before_ms, unsigned pause_ms, unsigned after_ms);
bool PauseHeld();
// Millis at which a held pause ends unless a key ends it sooner; Millis() when none is held.
uint64_t HeldPauseEnd();
uint64_t Millis();  // the machine's monotonic clock, for measurements
uint64_t Micros();  // the same clock in microseconds, for times shorter than a millisecond

}  // namespace pc
