// The text video adapter: 80 x 50 cells of (CP437 byte, attribute), the video BIOS (int 10h),
// the BIOS data word 0040:0063 and text video memory at B000h/B800h.
#pragma once

#include <cstdint>

namespace pc {

constexpr int kColumns = 80;
constexpr int kMaxRows = 50;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// The adapter's state, read by the presenter and by tests. Rows and columns here are 0-based.
class Video {
 public:
  const Cell& At(int col, int row) const { return cells_[row][col]; }
  int Rows() const { return rows_; }  // 25 or 50
  uint8_t Mode() const { return mode_; }  // 2, 3 or 7
  bool Monochrome() const { return mode_ == 7; }
  int CursorCol() const { return cursor_col_; }
  int CursorRow() const { return cursor_row_; }
  bool CursorVisible() const { return (cursor_start_ & 0x20) == 0 && cursor_start_ <= cursor_end_; }
  uint8_t CursorStart() const { return cursor_start_; }
  uint8_t CursorEnd() const { return cursor_end_; }
  bool RefreshOn() const { return refresh_on_; }
  // Change marks by rows: a row is dirty when a cell of it changed since the presenter last
  // showed the screen (it compares the cells of a dirty row with what it showed).
  bool AnyDirty() const { return any_dirty_; }
  bool RowDirty(int row) const { return row_dirty_[row]; }
  void ClearDirty();  // the presenter has shown every cell
  void MarkAllDirty();

  // Used by pc itself.
  void Reset(uint8_t mode);
  void SetMode(uint8_t mode, int rows);
  void Put(int col, int row, Cell cell);
  // Puts count cells of `from` into row, from col on (all within the screen); `from` may be
  // another row of this screen.
  void PutRow(int col, int row, const Cell* from, int count);
  // Puts count copies of cell into row, from col on (all within the screen).
  void FillRow(int col, int row, Cell cell, int count);
  void SetCursor(int col, int row);
  void SetCursorShape(uint8_t start, uint8_t end);
  void SetRefresh(bool on);

 private:
  Cell cells_[kMaxRows][kColumns];
  bool row_dirty_[kMaxRows] = {};
  bool any_dirty_ = true;
  int rows_ = 25;
  uint8_t mode_ = 3;
  int cursor_col_ = 0, cursor_row_ = 0;
  uint8_t cursor_start_ = 6, cursor_end_ = 7;
  bool refresh_on_ = true;
};

Video& video();

// Video BIOS, interrupt 10h, display page 0. Rows and columns 0-based as the BIOS counts them.
namespace bios {
void SetCursorShape(uint8_t start, uint8_t end);           // 01h: CH, CL; CH bit 5 hides
void SetCursorPos(uint8_t row, uint8_t col);                // 02h: DH, DL
void GetCursor(uint8_t& row, uint8_t& col, uint8_t& start, uint8_t& end);  // 03h
void ScrollUp(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
              uint8_t right);                                // 06h; 0 lines clears
void ScrollDown(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                uint8_t right);                              // 07h
uint16_t ReadCell();                                         // 08h: AH attribute, AL character
void WriteCell(uint8_t ch, uint8_t attr, uint16_t count);    // 09h, cursor not moved
uint8_t GetMode();                                           // 0Fh: AL
void SetRefresh(bool on);                                    // 12h, BL = 36h, AL = 0 on / 1 off
}  // namespace bios

// Memory words the program reads or writes directly: 0040:0063 (3D4h colour, 3B4h monochrome)
// and text video memory (B000h on a monochrome adapter, B800h otherwise; a cell is the word
// char | attr << 8 at offset (row * 80 + col) * 2).
uint16_t PeekW(uint16_t segment, uint16_t offset);
void PokeW(uint16_t segment, uint16_t offset, uint16_t value);
// `count` words from segment:offset on (the offset going on word by word within the segment),
// as PeekW and PokeW one after another would read and write them: a run of cells at once.
void PeekWords(uint16_t segment, uint16_t offset, uint16_t* words, unsigned count);
void PokeWords(uint16_t segment, uint16_t offset, const uint16_t* words, unsigned count);

}  // namespace pc
