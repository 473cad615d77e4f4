/*
 * Supplies the simulated radio traffic with stations, random choices and ready-made text. OverText
 * draws an opening, a run of body sentences and a closing from fixed tables and puts the station's
 * details in through Fill. Its draws come from the caller's Rng, whose state moves on with each
 * number, so the same seed and the same order of calls give the same overs. The date and time
 * helpers work from their argument alone.
 */
#include "ptcsim/world.h"

#include <array>
#include <cctype>

#include "common/calendar.h"

namespace ptcsim {
namespace {

// Draws pick stations by index, so adding or reordering entries changes what a given seed
// produces.
constexpr std::array<Station, 10> kStations{{
    {"DL1ABC", "DABC", "HANS", "MUENCHEN", "FT-990 100 W"},
    {"OE3KLM", "OKLM", "FRANZ", "WIEN", "IC-751A 100 W"},
    {"G4RTZ", "GRTZ", "PETER", "YORK", "TS-850S 80 W"},
    {"PA0WIM", "PWIM", "WIM", "UTRECHT", "FT-1000 200 W"},
    {"F6HQP", "FHQP", "JEAN", "LYON", "TS-440S 100 W"},
    {"SM5LNX", "SLNX", "LARS", "UPPSALA", "IC-735 100 W"},
    {"HB9CVQ", "HCVQ", "URS", "BERN", "FT-757GX 100 W"},
    {"OK1FMD", "OFMD", "JIRI", "PRAHA", "HOMEBREW 50 W"},
    {"I2PQR", "IPQR", "MARCO", "MILANO", "TS-930S 120 W"},
    {"DK7XY", "DKXY", "KARL", "HAMBURG", "IC-765 100 W"},
}};

constexpr std::array<const char*, 4> kOpenings{{
    "{TO} DE {ME}\rGOOD DAY DEAR OM, TNX FOR THE CALL AND FB SIGS HERE.\r",
    "{TO} DE {ME}\rHELLO, NICE TO MEET YOU ON THE AIR. UR SIGS S9 WITH LITTLE QSB.\r",
    "{TO} DE {ME}\rGM ES TNX FER QSO. UR SIGNAL IS SOLID, NO REPEATS AT ALL.\r",
    "{TO} DE {ME}\rFB OM, GLAD TO SEE YOU AGAIN. CONDX ARE GOOD TODAY.\r",
}};

constexpr std::array<const char*, 10> kBodies{{
    "MY NAME IS {NAME} ES QTH IS {QTH}.\r",
    "RIG HERE IS {RIG} INTO A DIPOLE AT 12 M.\r",
    "THE PTC WORKS VERY WELL HERE, MUCH BETTER THAN AMTOR ON THIS BAND.\r",
    "WX IS CLOUDY WITH SOME RAIN, TEMP 8 DEGREES.\r",
    "I AM ON THE AIR EVERY EVENING AROUND 1900 UTC ON 14075.\r",
    "QSL VIA BUREAU IS OK, I WILL SEND MINE.\r",
    "THE BAND IS QUITE CROWDED TONIGHT, MANY STATIONS IN THE CONTEST.\r",
    "ANTENNA IS A 3 EL YAGI, ROTATED TO YOUR DIRECTION NOW.\r",
    "I USE THE PTC WITH A SMALL TERMINAL PROGRAM ON MY PC.\r",
    "HAVE TO QRT SOON FOR DINNER, BUT ONE MORE OVER IS FINE.\r",
}};

constexpr std::array<const char*, 3> kClosings{{
    "SO HW? BTU {TO} DE {ME}\r",
    "OK, BACK TO YOU. {TO} DE {ME} KN\r",
    "PSE K. {TO} DE {ME}\r",
}};

// Every '{' in a template needs its '}', as the scan goes on from there. A key outside this list
// leaves nothing in the text.
std::string Fill(std::string_view text, const Station& from, std::string_view to) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '{') {
      out += text[i];
      continue;
    }
    size_t end = text.find('}', i);
    std::string_view key = text.substr(i + 1, end - i - 1);
    if (key == "TO") out += to;
    else if (key == "ME") out += from.call;
    else if (key == "NAME") out += from.name;
    else if (key == "QTH") out += from.qth;
    else if (key == "RIG") out += from.rig;
    i = end;
  }
  return out;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // toupper needs a value in the unsigned char range, hence the casts; a plain char may be
  // negative.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string TwoDigits(unsigned v) {
  return std::string{static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
}

}  // namespace

std::span<const Station> Stations() { return kStations; }

const Station* FindStation(std::string_view call, bool amtor) {
  for (const Station& s : kStations)
    if (SameText(call, amtor ? s.selcall : s.call)) return &s;
  return nullptr;
}

// The state steps by an odd constant modulo 2^64, so it passes through every value before
// repeating, even from seed 0.
uint64_t Rng::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint64_t Rng::Range(uint64_t lo, uint64_t hi) {
  // A range of one value, or an inverted one, gives lo and leaves the state as it was, so no
  // number is used up.
  if (hi <= lo) return lo;
  return lo + Next() % (hi - lo + 1);
}

std::string OverText(const Station& from, std::string_view to, Rng& rng, bool first, bool amtor) {
  std::string text = "\r";
  if (first) text += Fill(rng.Pick<const char*>(kOpenings), from, to);
  else text += Fill("{TO} DE {ME}\rOK, ALL COPIED FB.\r", from, to);
  size_t lines = rng.Range(1, 3);
  // Sentences follow one another round the table from a random start, so none repeats within an
  // over: start 9 with three lines takes 9, 0 and 1.
  size_t start = rng.Range(0, kBodies.size() - 1);
  for (size_t i = 0; i < lines; ++i) text += Fill(kBodies[(start + i) % kBodies.size()], from, to);
  text += Fill(rng.Pick<const char*>(kClosings), from, to);
  if (amtor) text += "+?\r";
  return text;
}

std::string DateText(int64_t seconds) {
  const calendar::CivilDate date = calendar::CivilFromDays(seconds / 86400);
  return TwoDigits(date.day) + "." + TwoDigits(date.month) + "." +
         TwoDigits(static_cast<unsigned>(date.year % 100));
}

// Seconds are cut off, not rounded: 86399 gives 23:59.
std::string TimeText(int64_t seconds) {
  int64_t s = seconds % 86400;
  return TwoDigits(static_cast<unsigned>(s / 3600)) + ":" + TwoDigits(static_cast<unsigned>(s / 60 % 60));
}

}  // namespace ptcsim
