// The console layer: the output window with teletype output, clear window and line, go to x,y
// relative to the window, the text attribute and text-mode set-up. Coordinates 1-based.
#pragma once

#include <cstdint>
#include <string_view>

namespace pc::con {

constexpr uint16_t kBW80 = 2, kCO80 = 3, kMono = 7;
constexpr uint16_t kFont8x8 = 0x100;  // added to a mode: 50 rows (VGA)

extern uint8_t TextAttr;    // the attribute of all text output
extern bool CheckSnow;      // wait for the retrace before each cell (no effect here)
extern bool DirectVideo;    // false: output goes through the video BIOS

// Sets the text mode (mode | kFont8x8 for 50 rows): clears the screen, the window becomes the
// whole screen, TextAttr becomes the attribute found under the cursor at start-up, blink bit
// cleared.
void TextMode(uint16_t mode);
uint16_t LastMode();  // as set by the last TextMode, kFont8x8 included; at first the start mode
int ScreenRows();

void Window(int left, int top, int right, int bottom);  // absolute; cursor to its top-left
int WindMinX(), WindMinY(), WindMaxX(), WindMaxY();     // the window, absolute 1-based
void ClrScr();   // blanks in TextAttr, cursor home
void ClrEol();   // blanks from the cursor to the window's right edge
void GotoXY(int x, int y);  // relative to the window
int WhereX();    // relative to the window
int WhereY();
// Teletype output at the cursor (also outside the window): wrap past the window's right edge,
// scroll at its bottom with a blank line in TextAttr, CR, LF, BS, BEL; other codes are shown.
void Write(std::string_view text);
void Write(char c);

}  // namespace pc::con
