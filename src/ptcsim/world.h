// The stand-in's small world: the stations that can be called or heard, a deterministic random
// source, and the texts the stations send over the air.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ptcsim {

struct Station {
  const char* call;     // PACTOR call sign
  const char* selcall;  // AMTOR SelCall, four letters
  const char* name;
  const char* qth;
  const char* rig;
};

// Every station of the world, in a fixed order.
std::span<const Station> Stations();
// The station with this call (PACTOR) or SelCall (AMTOR), any case; nullptr when unknown.
const Station* FindStation(std::string_view call, bool amtor);

// splitmix64: the same numbers on every platform for the same seed.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  // A whole number from lo to hi, both included.
  uint64_t Range(uint64_t lo, uint64_t hi);
  // True in num out of den cases.
  bool Chance(unsigned num, unsigned den) { return Range(1, den) <= num; }
  template <typename T>
  const T& Pick(std::span<const T> items) { return items[Range(0, items.size() - 1)]; }

 private:
  uint64_t state_;
};

// One over (a stretch of text before handing the direction back) that `from` sends to the
// station `to`. The text holds only printable characters and CR, never '*' or control bytes;
// `first` gives the opening over of a contact, `amtor` ends it the AMTOR way with "+?".
std::string OverText(const Station& from, std::string_view to, Rng& rng, bool first, bool amtor);

// The WRU request a station sends: 05h in PACTOR, '$' (figures D) in AMTOR.
inline char WruChar(bool amtor) { return amtor ? '$' : '\x05'; }

// "DD.MM.YY" and "HH:MM" of a moment given in seconds since 1 January 1970.
std::string DateText(int64_t seconds);
std::string TimeText(int64_t seconds);

}  // namespace ptcsim
