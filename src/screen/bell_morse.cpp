// Bell and Morse signals on the PC speaker.
#include "screen/bell_morse.h"

#include "config/settings.h"
#include "pc/clock.h"
#include "pc/speaker.h"

namespace koba {

namespace {
constexpr unsigned kElementPause = 100;  // ms of silence before each element
constexpr uint8_t kDotTone = 50;
constexpr uint8_t kDashTone = 150;
// Counts positions in the pattern, so a character that PlayMorse skips uses one up.
constexpr size_t kMaxSymbols = 4;
}  // namespace

void Beep(uint8_t ms, uint16_t hz) {
  pc::Sound(hz);
  pc::Delay(ms);
  pc::NoSound();
}

// 'P' is short and 'S' long. It returns only after the last tone: "PS" takes 100 + 50 + 100 + 150
// = 400 ms.
void PlayMorse(const std::string& pattern) {
  for (size_t i = 0; i < kMaxSymbols && i < pattern.size(); ++i) {
    uint8_t tone;
    if (pattern[i] == 'P') {
      tone = kDotTone;
    } else if (pattern[i] == 'S') {
      tone = kDashTone;
    } else {
      continue;
    }
    pc::Delay(kElementPause);
    Beep(tone, Settings.SignalFrequency);
  }
}

void PlaySignal(const std::string& pattern) {
  // The bell ignores the pattern; a kind other than 'b' or 'm' stays silent.
  if (Settings.SignalKind == 'b') {
    Beep(kDotTone, Settings.SignalFrequency);
  } else if (Settings.SignalKind == 'm') {
    PlayMorse(pattern);
  }
}

}  // namespace koba
