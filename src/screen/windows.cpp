// Pop-up windows and the message line: the save pages, the double-line frame, the pause and
// ShowError.
#include "screen/windows.h"

#include <algorithm>

#include "config/settings.h"
#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/state.h"
#include "screen/bell_morse.h"
#include "screen/video.h"

namespace koba {

SavePage SavePages[5];

namespace {

constexpr uint8_t kTopLeft = 0xC9, kTopRight = 0xBB, kBottomLeft = 0xC8, kBottomRight = 0xBC;
constexpr uint8_t kHorizontal = 0xCD, kVertical = 0xBA;
constexpr size_t kMaxText = 255;

SavePage& Page(uint8_t page) { return SavePages[page - 1]; }

// A page holds columns 1-80 and rows 1-50; cells of a rectangle beyond them are neither saved
// nor restored. (A separator row computed from an unchecked KOBA.INI can lie anywhere.)
constexpr int kPageCols = 80, kPageRows = 50;
int FirstCol(uint8_t left) { return std::max<int>(left, 1); }
int LastCol(uint8_t right) { return std::min<int>(right, kPageCols); }
int FirstRow(uint8_t top) { return std::max<int>(top, 1); }
int LastPageRow(uint8_t bottom) { return std::min<int>(bottom, kPageRows); }

}  // namespace

void DrawFrame(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
  OutputWindow(left, top, right, bottom);
  ClearWindow();
  bool bios = !DirectPath();
  if (bios) CursorOff();
  uint8_t attr = CurrentAttr;
  PutCell(left, top, kTopLeft, attr);
  PutCell(right, top, kTopRight, attr);
  PutCell(left, bottom, kBottomLeft, attr);
  PutCell(right, bottom, kBottomRight, attr);
  for (int col = left + 1; col < right; ++col) {
    PutCell(static_cast<uint8_t>(col), top, kHorizontal, attr);
    PutCell(static_cast<uint8_t>(col), bottom, kHorizontal, attr);
  }
  for (int row = top + 1; row < bottom; ++row) {
    PutCell(left, static_cast<uint8_t>(row), kVertical, attr);
    PutCell(right, static_cast<uint8_t>(row), kVertical, attr);
  }
  if (bios) CursorOn();
  OutputWindow(static_cast<uint8_t>(left + 1), static_cast<uint8_t>(top + 1),
               static_cast<uint8_t>(right - 1), static_cast<uint8_t>(bottom - 1));
  ClearWindow();
  CursorOn();
}

void SaveArea(uint8_t page, uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
  SaveArea(Page(page), left, top, right, bottom);
}

void SaveArea(SavePage& p, uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
  bool bios = !DirectPath();
  uint8_t old_col = 0, old_row = 0;
  if (bios) {
    CursorOff();
    old_col = WhereCol();
    old_row = WhereRow();
  }
  const int first = FirstCol(left), last = LastCol(right);
  if (first <= last) {
    for (int row = FirstRow(top); row <= LastPageRow(bottom); ++row)
      GetCells(static_cast<uint8_t>(first), static_cast<uint8_t>(last), static_cast<uint8_t>(row),
               &p.ch[row - 1][first - 1], &p.attr[row - 1][first - 1]);
  }
  if (bios) {
    GotoColRow(old_col, old_row);
    CursorOn();
  }
}

void RestoreArea(uint8_t page, uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
  RestoreArea(Page(page), left, top, right, bottom);
}

void RestoreArea(const SavePage& p, uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
  OutputWindow(1, 1, 80, LastRow);
  bool bios = !DirectPath();
  if (bios) CursorOff();
  const int first = FirstCol(left), last = LastCol(right);
  if (first <= last) {
    for (int row = FirstRow(top); row <= LastPageRow(bottom); ++row)
      PutCells(static_cast<uint8_t>(first), static_cast<uint8_t>(last), static_cast<uint8_t>(row),
               &p.ch[row - 1][first - 1], &p.attr[row - 1][first - 1]);
  }
  if (bios) CursorOn();
}

// Sleeps until the pause is over or a key waits, instead of counting millisecond waits, so
// that an idle program does not wake a thousand times a second.
void PauseOrKey(uint16_t ms) {
  CursorOff();
  const uint64_t end = pc::Millis() + ms;
  while (!pc::KeyPressed()) {
    uint64_t now = pc::Millis();
    if (now >= end) break;
    pc::WaitEvent(static_cast<unsigned>(end - now));
  }
}

void WriteMessageLine(const std::string& text) {
  uint8_t old_col = WhereCol();
  uint8_t old_row = WhereRow();
  // The text attribute also chooses the window of received text: it comes back after the
  // message, or text that follows without a new stream marker would be shown nowhere.
  const uint8_t old_attr = CurrentAttr;
  OutputWindow(2, TopRow, 79, LastRow);
  CurrentAttr = static_cast<uint8_t>(ErrorAttr);
  GotoColRow(1, LastRow);

  std::string message = text.substr(0, kMaxText);
  size_t pad = message.size() <= 70 ? (70 - message.size()) / 2 : 0;
  std::string blanks(pad, ' ');
  PutTextAtCursor(blanks + "****  " + message + "  ****" + blanks);

  GotoColRow(old_col, old_row);
  CurrentAttr = old_attr;
}

void ShowError(const std::string& text, char warning) {
  WriteMessageLine(text);
  if (Settings.SignalKind != 'n' && warning != 'n') {
    uint16_t hz = Settings.SignalFrequency;
    Beep(50, hz);
    Beep(50, static_cast<uint16_t>(hz / 2));
    Beep(50, hz);
  }
  PauseOrKey(Settings.DisplayTime);
}

void WindowsGlobals(pc::GlobalState& each) {
  each(SavePages);
}

}  // namespace koba
