// Bell and Morse signals on the speaker.
#pragma once

#include <cstdint>
#include <string>

namespace koba {

void Beep(uint8_t ms, uint16_t hz);
void PlayMorse(const std::string& pattern);
void PlaySignal(const std::string& pattern);

}  // namespace koba
