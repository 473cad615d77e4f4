// Pop-up windows and the message line: five save pages that shadow the whole screen, the
// double-line frame, and ShowError with its warning tones and display time.
#pragma once

#include <cstdint>
#include <string>

namespace pc {
class GlobalState;
}

namespace koba {

struct SavePage {
  uint8_t ch[50][80];    // [row - 1][col - 1]
  uint8_t attr[50][80];
};
extern SavePage SavePages[5];  // pages 1..5 at index 0..4

void DrawFrame(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom);
void SaveArea(uint8_t page, uint8_t left, uint8_t top, uint8_t right, uint8_t bottom);
void RestoreArea(uint8_t page, uint8_t left, uint8_t top, uint8_t right, uint8_t bottom);
// The same into and from a page of the caller's own, outside the five shared ones.
void SaveArea(SavePage& page, uint8_t left, uint8_t top, uint8_t right, uint8_t bottom);
void RestoreArea(const SavePage& page, uint8_t left, uint8_t top, uint8_t right, uint8_t bottom);
void PauseOrKey(uint16_t ms);
void ShowError(const std::string& text, char warning = 'y');
// The message line of ShowError, written and left there: no tones, no pause.
void WriteMessageLine(const std::string& text);

// Every global of this part, for keeping its state and putting it back.
void WindowsGlobals(pc::GlobalState& each);

}  // namespace koba
