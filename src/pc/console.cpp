/*
 * Teletype output and cursor control inside a rectangular window of the text screen. The cells and
 * the cursor live in video(); the state kept here is the window's edges, the attribute and the
 * mode. Callers pass 1-based coordinates, which become 0-based cells on entry and are turned back
 * on return. ResetConsole reads mode, rows and cursor from video(), so the screen must be set up
 * before it runs.
 */
#include "pc/console.h"

#include "pc/clock.h"
#include "pc/internal.h"
#include "pc/speaker.h"
#include "pc/video.h"

namespace pc::con {

uint8_t TextAttr = 0x07;
bool CheckSnow = false;
bool DirectVideo = true;

namespace {

// The window, 0-based absolute cells, inclusive.
int g_left = 0, g_top = 0, g_right = kColumns - 1, g_bottom = 24;
uint16_t g_last_mode = 3;
uint8_t g_start_attr = 0x07;  // the attribute under the cursor when the machine started

constexpr unsigned kBellHz = 800, kBellMs = 100;

void ScrollWindowUp() {
  bios::ScrollUp(1, TextAttr, static_cast<uint8_t>(g_top), static_cast<uint8_t>(g_left),
                 static_cast<uint8_t>(g_bottom), static_cast<uint8_t>(g_right));
}

// One line down from row r, scrolling when that passes the window's bottom.
int LineFeed(int r) {
  // A cursor that stood below the window lands here too: the window scrolls and the row is pulled
  // back to its bottom.
  if (++r > g_bottom) {
    ScrollWindowUp();
    r = g_bottom;
  }
  return r;
}

void Bell() {
  Sound(kBellHz);
  Delay(kBellMs);
  NoSound();
}

}  // namespace

void TextMode(uint16_t mode) {
  uint8_t m = static_cast<uint8_t>(mode & 0xFF);
  if (m == 0) m = kBW80;  // the 40-column modes become their 80-column relatives
  if (m != kBW80 && m != kMono) m = kCO80;
  // Example: mode 101h has m = 1, which becomes kCO80 with 50 rows, and LastMode then gives 103h.
  // Mono keeps 25 rows even with kFont8x8.
  int rows = (mode & kFont8x8) && m != kMono ? 50 : 25;
  video().SetMode(m, rows);
  g_last_mode = static_cast<uint16_t>(m | (rows == 50 ? kFont8x8 : 0));
  g_left = 0;
  g_top = 0;
  g_right = kColumns - 1;
  g_bottom = rows - 1;
  TextAttr = g_start_attr & 0x7F;
}

uint16_t LastMode() { return g_last_mode; }

int ScreenRows() { return video().Rows(); }

// A rectangle that is inverted or leaves the screen is ignored as a whole; the old window and the
// cursor stay.
void Window(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || left > right || top > bottom || right > kColumns ||
      bottom > video().Rows())
    return;
  g_left = left - 1;
  g_top = top - 1;
  g_right = right - 1;
  g_bottom = bottom - 1;
  video().SetCursor(g_left, g_top);
}

int WindMinX() { return g_left + 1; }
int WindMinY() { return g_top + 1; }
int WindMaxX() { return g_right + 1; }
int WindMaxY() { return g_bottom + 1; }

void ClrScr() {
  // A line count of 0 blanks the whole rectangle, by the BIOS convention.
  bios::ScrollUp(0, TextAttr, static_cast<uint8_t>(g_top), static_cast<uint8_t>(g_left),
                 static_cast<uint8_t>(g_bottom), static_cast<uint8_t>(g_right));
  video().SetCursor(g_left, g_top);
}

void ClrEol() {
  Video& v = video();
  for (int c = v.CursorCol(); c <= g_right; ++c) v.Put(c, v.CursorRow(), Cell{' ', TextAttr});
}

void GotoXY(int x, int y) {
  // The limit is the window's size, not the screen's: with columns 10 to 20, x may be 1 to 11.
  if (x < 1 || y < 1 || x > g_right - g_left + 1 || y > g_bottom - g_top + 1) return;
  video().SetCursor(g_left + x - 1, g_top + y - 1);
}

int WhereX() { return video().CursorCol() - g_left + 1; }
int WhereY() { return video().CursorRow() - g_top + 1; }

void Write(char ch) {
  Video& v = video();
  int c = v.CursorCol(), r = v.CursorRow();
  switch (static_cast<uint8_t>(ch)) {
    case '\r':
      c = g_left;
      break;
    case '\n':
      r = LineFeed(r);
      break;
    case '\b':
      if (c > g_left) --c;
      break;
    case 7:
      // Holds the caller up for kBellMs and leaves the cursor where it was.
      Bell();
      return;
    default:
      v.Put(c, r, Cell{static_cast<uint8_t>(ch), TextAttr});
      // The wrap comes right after the last column is written, not before the next character, so
      // filling the bottom right cell scrolls the window.
      if (++c > g_right) {
        c = g_left;
        r = LineFeed(r);
      }
      break;
  }
  v.SetCursor(c, r);
}

void Write(std::string_view text) {
  for (char ch : text) Write(ch);
}

}  // namespace pc::con

namespace pc::internal {

void ResetConsole() {
  const Video& v = video();
  con::g_start_attr = v.At(v.CursorCol(), v.CursorRow()).attr;
  con::TextAttr = con::g_start_attr;
  con::CheckSnow = false;
  con::DirectVideo = true;
  con::g_last_mode = v.Mode();
  con::g_left = 0;
  con::g_top = 0;
  con::g_right = kColumns - 1;
  con::g_bottom = v.Rows() - 1;
}

void ConsoleGlobals(GlobalState& each) {
  each(con::TextAttr);
  each(con::CheckSnow);
  each(con::DirectVideo);
  each(con::g_left);
  each(con::g_top);
  each(con::g_right);
  each(con::g_bottom);
  each(con::g_last_mode);
  each(con::g_start_attr);
}

}  // namespace pc::internal
