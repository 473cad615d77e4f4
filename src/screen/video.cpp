// Video primitives: cursor operations, the two access paths to the cells, the text mode and
// colour sets, the elementary writers and the screen blanking.
#include "screen/video.h"

#include <algorithm>

#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/state.h"
#include "pc/video.h"

namespace koba {

uint16_t VideoSegment = 0xB800;
uint8_t LastRow = 25;
uint8_t TopRow = 1;
bool SnowHandling = false;
bool BiosOutput = false;
bool ScreenOn = false;
uint16_t IdleMinutes = 0;
uint16_t ClockMinute = 0;
uint16_t WindowAttr = 0x07;

namespace {

constexpr uint16_t kBiosDataSegment = 0x40;
constexpr uint16_t kCrtBasePort = 0x63;
constexpr uint16_t kMonoCrtPort = 0x3B4;

uint8_t saved_cursor_start = 6;
uint8_t saved_cursor_end = 7;

bool MonochromeAdapter() { return pc::PeekW(kBiosDataSegment, kCrtBasePort) == kMonoCrtPort; }

uint16_t CellOffset(uint8_t col, uint8_t row) {
  return static_cast<uint16_t>((row - 1) * 160 + (col - 1) * 2);
}

struct ColourSet {
  uint16_t receive, transmit, window, status1, status2, input, border, error, delayed, blink;
};
constexpr ColourSet kMonoSet = {0x07, 0x0F, 0x07, 0x70, 0x07, 0x07, 0x07, 0x70, 0x07, 0xF0};
constexpr ColourSet kColourSet = {0x70, 0x1F, 0x1F, 0x70, 0x4F, 0x1E, 0x20, 0x4F, 0x74, 0xF4};

void TakeColourSet(const ColourSet& set) {
  ReceiveAttr = set.receive;
  TransmitAttr = set.transmit;
  WindowAttr = set.window;
  Status1Attr = set.status1;
  Status2Attr = set.status2;
  InputAttr = set.input;
  BorderAttr = set.border;
  ErrorAttr = set.error;
  DelayedAttr = set.delayed;
  BlinkAttr = set.blink;
}

}  // namespace

// --- cursor operations, all through the video BIOS on page 0

void SaveCursorShape() {
  uint8_t row, col;
  pc::bios::GetCursor(row, col, saved_cursor_start, saved_cursor_end);
}

void CursorOff() { pc::bios::SetCursorShape(0x20, 0); }

void CursorOn() { pc::bios::SetCursorShape(saved_cursor_start, saved_cursor_end); }

uint8_t WhereCol() {
  uint8_t row, col, start, end;
  pc::bios::GetCursor(row, col, start, end);
  return static_cast<uint8_t>(col + 1);
}

uint8_t WhereRow() {
  uint8_t row, col, start, end;
  pc::bios::GetCursor(row, col, start, end);
  return static_cast<uint8_t>(row + 1);
}

void GotoColRow(uint8_t col, uint8_t row) {
  pc::bios::SetCursorPos(static_cast<uint8_t>(row - 1), static_cast<uint8_t>(col - 1));
}

// --- the console layer

void OutputWindow(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
  pc::con::Window(left, top, right, bottom);
}

void WriteText(const std::string& text) { pc::con::Write(text); }

void ClearWindow() { pc::con::ClrScr(); }

void ClearToLineEnd() { pc::con::ClrEol(); }

// --- one cell by the access path

bool DirectPath() { return !SnowHandling && !BiosOutput; }

void PutCell(uint8_t col, uint8_t row, uint8_t ch, uint8_t attr) {
  if (DirectPath()) {
    pc::PokeW(VideoSegment, CellOffset(col, row), static_cast<uint16_t>(ch | attr << 8));
  } else {
    GotoColRow(col, row);
    pc::bios::WriteCell(ch, attr, 1);
  }
}

void GetCell(uint8_t col, uint8_t row, uint8_t& ch, uint8_t& attr) {
  uint16_t word;
  if (DirectPath()) {
    word = pc::PeekW(VideoSegment, CellOffset(col, row));
  } else {
    GotoColRow(col, row);
    word = pc::bios::ReadCell();
  }
  ch = static_cast<uint8_t>(word & 0xFF);
  attr = static_cast<uint8_t>(word >> 8);
}

// A run of cells of one row, columns first..last: on the direct path as runs of video memory
// words.
void GetCells(uint8_t first, uint8_t last, uint8_t row, uint8_t* ch, uint8_t* attr) {
  if (!DirectPath() || last - first >= 80) {  // (a run past a row's 80 cells: cell by cell)
    for (int col = first; col <= last; ++col) GetCell(static_cast<uint8_t>(col), row, *ch++, *attr++);
    return;
  }
  if (last < first) return;
  uint16_t words[80];
  const int n = last - first + 1;
  pc::PeekWords(VideoSegment, CellOffset(first, row), words, static_cast<unsigned>(n));
  for (int i = 0; i < n; ++i) {
    *ch++ = static_cast<uint8_t>(words[i] & 0xFF);
    *attr++ = static_cast<uint8_t>(words[i] >> 8);
  }
}

void PutCells(uint8_t first, uint8_t last, uint8_t row, const uint8_t* ch, const uint8_t* attr) {
  if (!DirectPath() || last - first >= 80) {  // (a run past a row's 80 cells: cell by cell)
    for (int col = first; col <= last; ++col) PutCell(static_cast<uint8_t>(col), row, *ch++, *attr++);
    return;
  }
  if (last < first) return;
  uint16_t words[80];
  const int n = last - first + 1;
  for (int i = 0; i < n; ++i) words[i] = static_cast<uint16_t>(*ch++ | *attr++ << 8);
  pc::PokeWords(VideoSegment, CellOffset(first, row), words, static_cast<unsigned>(n));
}

// --- writers

void WriteAt(uint8_t col, uint8_t row, uint8_t attr, const std::string& text) {
  uint8_t saved = CurrentAttr;
  CurrentAttr = attr;
  GotoColRow(col, row);
  WriteText(text);
  CurrentAttr = saved;
}

// Each character goes at the cursor, which moves on up to column 80: what lies beyond it comes
// out there, one character over the other. The cursor is left after the text, or on column 80
// and on column 79 when the text ends at column 80.
void PutTextAtCursor(const std::string& text) {
  uint8_t c = WhereCol();
  uint8_t r = WhereRow();
  if (DirectPath()) {
    if (text.empty()) return;
    // The cells as a row's run, written at once; the cursor goes where the steps leave it.
    uint8_t ch[80], attr[80];
    const size_t n = text.size();
    const size_t cells = std::min<size_t>(n, 81u - c);
    for (size_t i = 0; i < cells; ++i) {
      ch[i] = static_cast<uint8_t>(text[i]);
      attr[i] = CurrentAttr;
    }
    ch[cells - 1] = static_cast<uint8_t>(text[n - 1]);
    PutCells(c, static_cast<uint8_t>(c + cells - 1), r, ch, attr);
    const size_t end = c + n;
    GotoColRow(static_cast<uint8_t>(end < 80 ? end : std::min<size_t>(end - 1, 80)), r);
    return;
  }
  for (char ch : text) {
    GotoColRow(c, r);
    PutCell(c, r, static_cast<uint8_t>(ch), CurrentAttr);
    if (c < 80) ++c;
  }
  if (c < 80) GotoColRow(c, r);
}

void BlankAt(uint8_t col, uint8_t row, uint8_t count) {
  uint8_t old_col = WhereCol();
  uint8_t old_row = WhereRow();
  GotoColRow(col, row);
  WriteText(std::string(count, ' '));
  GotoColRow(old_col, old_row);
}

// --- set-up

void DetectVideo() { VideoSegment = MonochromeAdapter() ? 0xB000 : 0xB800; }

void ChooseColourSet() {
  uint8_t mode = pc::bios::GetMode();
  bool mono = mode == 2 || mode == 7 || pc::dos::GetEnv("VOZEZUVO") == "y";
  TakeColourSet(mono ? kMonoSet : kColourSet);
  SetTextMode();
  ClearWindow();
}

void SetTextMode() {
  uint16_t mode = pc::con::LastMode() & 0xFF;
  if (!MonochromeAdapter() && Settings.VgaMode == 'y') mode |= pc::con::kFont8x8;
  pc::con::TextMode(mode);
  SnowHandling = Settings.CgaSnow == 'y';
  BiosOutput = Settings.VideoOutput == 'B';
  // Plain text output: through the BIOS with BIOS output, else direct (waiting for the
  // retrace when snow handling is on).
  pc::con::DirectVideo = !BiosOutput;
  pc::con::CheckSnow = SnowHandling;
  LastRow = static_cast<uint8_t>(pc::con::ScreenRows());
}

// --- clock text and blanking

std::string TimeText() {
  uint16_t hour, minute, second, hundredths;
  pc::GetTime(hour, minute, second, hundredths);
  ClockMinute = minute;
  if (Settings.BlankTime <= IdleMinutes) BlankScreen();
  // Written in place: the main loop asks for it twice a pass.
  const char text[5] = {static_cast<char>('0' + hour / 10 % 10), static_cast<char>('0' + hour % 10),
                        ':', static_cast<char>('0' + minute / 10 % 10),
                        static_cast<char>('0' + minute % 10)};
  return std::string(text, sizeof text);
}

void BlankScreen() {
  if (Settings.BlankTime == 0) return;
  pc::bios::SetRefresh(false);
  ScreenOn = false;
}

void UnblankScreen() {
  pc::bios::SetRefresh(true);
  ScreenOn = true;
}

void VideoGlobals(pc::GlobalState& each) {
  each(VideoSegment);
  each(LastRow);
  each(TopRow);
  each(SnowHandling);
  each(BiosOutput);
  each(ScreenOn);
  each(IdleMinutes);
  each(ClockMinute);
  each(WindowAttr);
  each(saved_cursor_start);
  each(saved_cursor_end);
}

}  // namespace koba
