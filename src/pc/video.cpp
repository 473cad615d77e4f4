#include "pc/video.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "pc/internal.h"

namespace pc {
namespace {

Video g_video;

constexpr uint32_t kMonoMemory = 0xB0000, kColourMemory = 0xB8000;
constexpr uint32_t kVideoBytes = kColumns * kMaxRows * 2;

// Default cursor shapes after a mode set: scan lines of the 8-line colour cell and of the
// 14-line monochrome cell.
void DefaultShape(uint8_t mode, uint8_t& start, uint8_t& end) {
  if (mode == 7) {
    start = 0x0B;
    end = 0x0C;
  } else {
    start = 0x06;
    end = 0x07;
  }
}

// The BIOS data area as far as programs look at it.
uint8_t BiosDataByte(uint32_t offset) {
  const Video& v = g_video;
  switch (offset) {
    case 0x10: return v.Monochrome() ? 0x30 : 0x20;  // equipment: initial video mode bits
    case 0x11: return 0x00;
    case 0x49: return v.Mode();
    case 0x4A: return kColumns;
    case 0x4B: return 0;
    case 0x50: return static_cast<uint8_t>(v.CursorCol());
    case 0x51: return static_cast<uint8_t>(v.CursorRow());
    case 0x60: return v.CursorEnd();
    case 0x61: return v.CursorStart();
    case 0x62: return 0;  // active page
    case 0x63: return v.Monochrome() ? 0xB4 : 0xD4;
    case 0x64: return 0x03;
    case 0x84: return static_cast<uint8_t>(v.Rows() - 1);
    case 0x85: return v.Monochrome() ? 14 : (v.Rows() == 50 ? 8 : 16);
    case 0x86: return 0;
    default: return 0;
  }
}

// Maps a linear address in text video memory to a cell byte; false outside it.
bool VideoByte(uint32_t linear, int& col, int& row, bool& attr) {
  uint32_t off;
  if (linear >= kColourMemory && linear < kColourMemory + kVideoBytes) {
    off = linear - kColourMemory;
  } else if (linear >= kMonoMemory && linear < kMonoMemory + kVideoBytes) {
    off = linear - kMonoMemory;
  } else {
    return false;
  }
  uint32_t cell = off / 2;
  col = static_cast<int>(cell % kColumns);
  row = static_cast<int>(cell / kColumns);
  attr = (off & 1) != 0;
  return true;
}

uint8_t PeekB(uint32_t linear) {
  int col, row;
  bool attr;
  if (VideoByte(linear, col, row, attr)) {
    const Cell& c = g_video.At(col, row);
    return attr ? c.attr : c.ch;
  }
  if (linear >= 0x400 && linear < 0x500) return BiosDataByte(linear - 0x400);
  return 0;
}

void PokeB(uint32_t linear, uint8_t value) {
  int col, row;
  bool attr;
  if (!VideoByte(linear, col, row, attr)) return;  // BIOS data and other memory: ignored
  Cell c = g_video.At(col, row);
  (attr ? c.attr : c.ch) = value;
  g_video.Put(col, row, c);
}

uint32_t Linear(uint16_t segment, uint16_t offset) {
  return (static_cast<uint32_t>(segment) << 4) + offset;
}

}  // namespace

// --- Video

void Video::ClearDirty() {
  if (!any_dirty_) return;  // presenters call this on every wait
  std::fill(std::begin(row_dirty_), std::end(row_dirty_), false);
  any_dirty_ = false;
}

void Video::MarkAllDirty() {
  std::fill(std::begin(row_dirty_), std::end(row_dirty_), true);
  any_dirty_ = true;
}

void Video::Reset(uint8_t mode) {
  SetMode(mode, 25);
}

void Video::SetMode(uint8_t mode, int rows) {
  mode_ = mode;
  rows_ = rows == 50 ? 50 : 25;
  for (auto& row : cells_) std::fill(std::begin(row), std::end(row), Cell{' ', 0x07});
  cursor_col_ = cursor_row_ = 0;
  DefaultShape(mode_, cursor_start_, cursor_end_);
  refresh_on_ = true;
  MarkAllDirty();
}

void Video::Put(int col, int row, Cell cell) {
  if (col < 0 || col >= kColumns || row < 0 || row >= kMaxRows) return;
  if (cells_[row][col] == cell) return;
  cells_[row][col] = cell;
  row_dirty_[row] = true;
  any_dirty_ = true;
}

static_assert(sizeof(Cell) == 2, "a cell is its two bytes");

void Video::PutRow(int col, int row, const Cell* from, int count) {
  Cell* to = &cells_[row][col];
  const size_t bytes = static_cast<size_t>(count) * sizeof(Cell);
  // A scrolled row mostly differs from what it held (text) or not at all (blanks): one
  // comparison and one copy of the run, not a look at each cell.
  if (std::memcmp(to, from, bytes) == 0) return;
  std::memmove(static_cast<void*>(to), from, bytes);
  row_dirty_[row] = true;
  any_dirty_ = true;
}

void Video::FillRow(int col, int row, Cell cell, int count) {
  Cell* to = &cells_[row][col];
  bool changed = false;
  for (int i = 0; i < count; ++i) {
    if (to[i] == cell) continue;
    to[i] = cell;
    changed = true;
  }
  if (!changed) return;
  row_dirty_[row] = true;
  any_dirty_ = true;
}

void Video::SetCursor(int col, int row) {
  cursor_col_ = std::clamp(col, 0, kColumns - 1);
  cursor_row_ = std::clamp(row, 0, kMaxRows - 1);
}

void Video::SetCursorShape(uint8_t start, uint8_t end) {
  cursor_start_ = start;
  cursor_end_ = end;
}

void Video::SetRefresh(bool on) {
  if (refresh_on_ == on) return;
  refresh_on_ = on;
  MarkAllDirty();
}

Video& video() { return g_video; }

namespace internal {
void ResetVideo(uint8_t mode) {
  if (mode != 2 && mode != 7) mode = 3;
  g_video.Reset(mode);
}
void VideoGlobals(GlobalState& each) { each(g_video); }
}  // namespace internal

// --- video BIOS

namespace bios {

void SetCursorShape(uint8_t start, uint8_t end) { g_video.SetCursorShape(start, end); }

void SetCursorPos(uint8_t row, uint8_t col) { g_video.SetCursor(col, row); }

void GetCursor(uint8_t& row, uint8_t& col, uint8_t& start, uint8_t& end) {
  row = static_cast<uint8_t>(g_video.CursorRow());
  col = static_cast<uint8_t>(g_video.CursorCol());
  start = g_video.CursorStart();
  end = g_video.CursorEnd();
}

namespace {
// Scrolls the rectangle by `lines` (positive up, negative down); 0 or more than its height
// clears it.
void Scroll(int lines, uint8_t attr, int top, int left, int bottom, int right) {
  bottom = std::min(bottom, g_video.Rows() - 1);
  right = std::min(right, kColumns - 1);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  if (lines == 0 || lines >= height || -lines >= height) lines = height;
  const Cell blank{' ', attr};
  const int width = right - left + 1;
  if (lines > 0) {
    for (int r = top; r <= bottom; ++r) {
      if (r + lines <= bottom)
        g_video.PutRow(left, r, &g_video.At(left, r + lines), width);
      else
        g_video.FillRow(left, r, blank, width);
    }
  } else {
    int n = -lines;
    for (int r = bottom; r >= top; --r) {
      if (r - n >= top)
        g_video.PutRow(left, r, &g_video.At(left, r - n), width);
      else
        g_video.FillRow(left, r, blank, width);
    }
  }
}
}  // namespace

void ScrollUp(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
              uint8_t right) {
  Scroll(lines, attr, top, left, bottom, right);
}

void ScrollDown(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                uint8_t right) {
  Scroll(-static_cast<int>(lines), attr, top, left, bottom, right);
}

uint16_t ReadCell() {
  const Cell& c = g_video.At(g_video.CursorCol(), g_video.CursorRow());
  return static_cast<uint16_t>(c.ch | c.attr << 8);
}

void WriteCell(uint8_t ch, uint8_t attr, uint16_t count) {
  // Consecutive cells from the cursor, continuing on the next rows, never past the screen.
  int pos = g_video.CursorRow() * kColumns + g_video.CursorCol();
  int end = std::min(pos + static_cast<int>(count), g_video.Rows() * kColumns);
  for (; pos < end; ++pos) g_video.Put(pos % kColumns, pos / kColumns, Cell{ch, attr});
}

uint8_t GetMode() { return g_video.Mode(); }

void SetRefresh(bool on) { g_video.SetRefresh(on); }

}  // namespace bios

namespace {

// The first cell of a run of `count` whole cells in text video memory from `linear` on, with
// no wrap of the offset within the run; false when the run is anything else.
bool CellRun(uint16_t segment, uint16_t offset, unsigned count, int& cell) {
  const uint32_t linear = Linear(segment, offset);
  uint32_t base;
  if (linear >= kColourMemory && linear < kColourMemory + kVideoBytes)
    base = kColourMemory;
  else if (linear >= kMonoMemory && linear < kMonoMemory + kVideoBytes)
    base = kMonoMemory;
  else
    return false;
  const uint32_t off = linear - base;
  if ((off & 1) != 0 || off + 2u * count > kVideoBytes || offset + 2u * count > 0x10000u)
    return false;
  cell = static_cast<int>(off / 2);
  return true;
}

}  // namespace

void PeekWords(uint16_t segment, uint16_t offset, uint16_t* words, unsigned count) {
  if (count == 0) return;  // (and `words` may be null)
  int cell;
  if (!CellRun(segment, offset, count, cell)) {
    for (unsigned i = 0; i < count; ++i) words[i] = PeekW(segment, static_cast<uint16_t>(offset + 2 * i));
    return;
  }
  // The rows lie one after the other, a cell as its word's two bytes in memory order.
  const Cell* from = &g_video.At(cell % kColumns, cell / kColumns);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(words, from, count * sizeof(uint16_t));
  } else {
    for (unsigned i = 0; i < count; ++i) words[i] = static_cast<uint16_t>(from[i].ch | from[i].attr << 8);
  }
}

void PokeWords(uint16_t segment, uint16_t offset, const uint16_t* words, unsigned count) {
  if (count == 0) return;  // (and `words` may be null)
  int cell;
  if (!CellRun(segment, offset, count, cell)) {
    for (unsigned i = 0; i < count; ++i) PokeW(segment, static_cast<uint16_t>(offset + 2 * i), words[i]);
    return;
  }
  // Row by row, each row's part as one run.
  while (count > 0) {
    const int col = cell % kColumns, row = cell / kColumns;
    const unsigned n = std::min<unsigned>(count, static_cast<unsigned>(kColumns - col));
    Cell cells[kColumns];
    for (unsigned i = 0; i < n; ++i)
      cells[i] = Cell{static_cast<uint8_t>(words[i]), static_cast<uint8_t>(words[i] >> 8)};
    g_video.PutRow(col, row, cells, static_cast<int>(n));
    words += n;
    count -= n;
    cell += static_cast<int>(n);
  }
}

uint16_t PeekW(uint16_t segment, uint16_t offset) {
  uint32_t a = Linear(segment, offset);
  int col, row;
  bool attr;
  if (VideoByte(a, col, row, attr) && !attr) {  // a whole cell
    const Cell& c = g_video.At(col, row);
    return static_cast<uint16_t>(c.ch | c.attr << 8);
  }
  return static_cast<uint16_t>(PeekB(a) | PeekB(a + 1) << 8);
}

void PokeW(uint16_t segment, uint16_t offset, uint16_t value) {
  uint32_t a = Linear(segment, offset);
  int col, row;
  bool attr;
  if (VideoByte(a, col, row, attr) && !attr) {  // a whole cell
    g_video.Put(col, row, Cell{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
    return;
  }
  PokeB(a, static_cast<uint8_t>(value));
  PokeB(a + 1, static_cast<uint8_t>(value >> 8));
}

}  // namespace pc
