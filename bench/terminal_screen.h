// What a terminal of 80 x 25 (an xterm) shows, as a program's output leaves it: the cells' code
// points after cursor moves, the scrolling region and scrolling, erasing and line wrap. Looks
// (colours, bold, the cursor's visibility) and modes are left out: a benchmark reads what
// stands where, not how it looks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// Replays a terminal's byte stream into a grid of code points. Feed passes bytes one at a time
// through a state machine: in the ground state they are decoded as UTF-8 and put at the cursor,
// while escape sequences go to Escape or Csi, which move the cursor or change the grid. Parser
// state lives in members, so a character or sequence may be split between two calls of Feed. Rows
// and columns count from 0 here but from 1 in the sequences.
class TerminalScreen {
 public:
  static constexpr int kRows = 25, kColumns = 80;

  TerminalScreen() : cells_(kRows, std::u32string(kColumns, U' ')) {}

  void Feed(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) Byte(static_cast<unsigned char>(p[i]));
  }
  // r counts from 0 and is not checked. Copy the row to keep it across a later Feed, since
  // scrolling erases and inserts elements of cells_.
  const std::u32string& Row(int r) const { return cells_[static_cast<size_t>(r)]; }

 private:
  void Byte(unsigned char c) {
    switch (state_) {
      case State::kGround:
        Ground(c);
        return;
      case State::kEsc:
        Escape(c);
        return;
      case State::kCsi:
        if (c >= 0x30 && c <= 0x3F) {
          params_ += static_cast<char>(c);
        } else if (c >= 0x40 && c <= 0x7E) {
          state_ = State::kGround;
          Csi(static_cast<char>(c));
        } else if (c < 0x20) {
          Control(c);  // a control code inside a sequence acts at once
        }
        return;
      case State::kOsc:
        if (c == 0x07) state_ = State::kGround;
        // With the two-byte terminator ESC \, the backslash then reaches Escape, matches no case
        // there and leaves the parser in the ground state.
        if (c == 0x1B) state_ = State::kEsc;
        return;
      case State::kSkipOne:
        // Drops the byte after, say, ESC ( so that the B of ESC ( B is not put on the screen as
        // text.
        state_ = State::kGround;
        return;
    }
  }

  void Ground(unsigned char c) {
    if (utf8_left_ > 0 && (c & 0xC0) == 0x80) {
      // Each continuation byte adds six bits: E2 94 80 gives 0x02, then 0x94, then 0x2500, which
      // is put once no bytes are left.
      code_ = (code_ << 6) | (c & 0x3F);
      if (--utf8_left_ == 0) Put(code_);
      return;
    }
    // Any other byte abandons an unfinished character; a stray continuation byte matches no branch
    // below and is dropped.
    utf8_left_ = 0;
    if (c < 0x20 || c == 0x7F) {
      Control(c);
    } else if (c < 0x80) {
      Put(c);
    } else if ((c & 0xE0) == 0xC0) {
      code_ = c & 0x1F;
      utf8_left_ = 1;
    } else if ((c & 0xF0) == 0xE0) {
      code_ = c & 0x0F;
      utf8_left_ = 2;
    } else if ((c & 0xF8) == 0xF0) {
      code_ = c & 0x07;
      utf8_left_ = 3;
    }
  }

  void Control(unsigned char c) {
    switch (c) {
      case 0x1B:
        state_ = State::kEsc;
        break;
      case '\n':
      case 0x0B:
      case 0x0C:
        LineFeed();
        break;
      case '\r':
        col_ = 0;
        wrap_ = false;
        break;
      case '\b':
        if (col_ > 0) --col_;
        wrap_ = false;
        break;
      case '\t':
        // Stops are 8 columns apart: column 3 goes to 8, and 75 would go to 80 but is held at 79.
        col_ = std::min(kColumns - 1, (col_ / 8 + 1) * 8);
        break;
      default:
        break;
    }
  }

  void Escape(unsigned char c) {
    state_ = State::kGround;
    switch (c) {
      case '[':
        state_ = State::kCsi;
        params_.clear();
        break;
      case ']':
        state_ = State::kOsc;
        break;
      case '(':
      case ')':
      case '*':
      case '+':
      case '#':
        state_ = State::kSkipOne;
        break;
      case '7':
        saved_row_ = row_;
        saved_col_ = col_;
        break;
      case '8':
        row_ = saved_row_;
        col_ = saved_col_;
        wrap_ = false;
        break;
      case 'D':
        LineFeed();
        break;
      case 'E':
        col_ = 0;
        LineFeed();
        break;
      case 'M':
        // At the top margin the region scrolls and the cursor stays; elsewhere only the cursor
        // moves.
        if (row_ == top_) ScrollDown(1);
        else if (row_ > 0) --row_;
        break;
      default:
        break;
    }
  }

  // The numbers of a sequence, 0 where left out.
  std::vector<int> Numbers() const {
    // Starts with one zero so that p[0] exists even without parameters; ";10" gives {0, 10}.
    std::vector<int> v(1, 0);
    for (char c : params_) {
      if (c == ';') v.push_back(0);
      else if (c >= '0' && c <= '9') v.back() = v.back() * 10 + (c - '0');
    }
    return v;
  }

  void Csi(char final) {
    wrap_ = false;
    if (!params_.empty() && (params_[0] < '0' || params_[0] > ';')) return;  // private: modes
    const std::vector<int> p = Numbers();
    auto at = [&](size_t i, int otherwise) {
      // A zero counts as left out: "5;10H" goes to row 4, column 9, and a bare "H" to 0, 0.
      return i < p.size() && p[i] > 0 ? p[i] : otherwise;
    };
    const int n = at(0, 1);
    switch (final) {
      case 'H':
      case 'f':
        row_ = Clamp(at(0, 1) - 1, kRows);
        col_ = Clamp(at(1, 1) - 1, kColumns);
        break;
      case 'G':
      case '`':
        col_ = Clamp(n - 1, kColumns);
        break;
      case 'd':
        row_ = Clamp(n - 1, kRows);
        break;
      case 'A':
        row_ = Clamp(row_ - n, kRows);
        break;
      case 'B':
        row_ = Clamp(row_ + n, kRows);
        break;
      case 'C':
        col_ = Clamp(col_ + n, kColumns);
        break;
      case 'D':
        col_ = Clamp(col_ - n, kColumns);
        break;
      case 'r':
        top_ = Clamp(at(0, 1) - 1, kRows);
        bottom_ = Clamp(at(1, kRows) - 1, kRows);
        // A region needs at least two rows; otherwise the whole screen scrolls. "2;17r" gives rows
        // 1 to 16.
        if (bottom_ <= top_) top_ = 0, bottom_ = kRows - 1;
        row_ = col_ = 0;
        break;
      case 'S':
        ScrollUp(n);
        break;
      case 'T':
        ScrollDown(n);
        break;
      case 'X':
        for (int c = col_; c < std::min(kColumns, col_ + n); ++c) Cell(row_, c) = U' ';
        break;
      case 'K': {
        const int mode = p[0];
        // With the cursor in column 10, mode 0 clears 10 to 79, mode 1 clears 0 to 10 and mode 2
        // the whole row.
        for (int c = mode == 0 ? col_ : 0; c <= (mode == 1 ? col_ : kColumns - 1); ++c)
          Cell(row_, c) = U' ';
        break;
      }
      case 'J': {
        const int mode = p[0];
        for (int r = 0; r < kRows; ++r)
          for (int c = 0; c < kColumns; ++c) {
            const bool after = r > row_ || (r == row_ && c >= col_);
            if (mode == 2 || mode == 3 || (mode == 0 && after) || (mode == 1 && !after))
              Cell(r, c) = U' ';
          }
        break;
      }
      case 'L':
        // Rows below the bottom margin stay put, and outside the region nothing happens.
        if (row_ >= top_ && row_ <= bottom_) Shift(row_, bottom_, -n);
        break;
      case 'M':
        if (row_ >= top_ && row_ <= bottom_) Shift(row_, bottom_, n);
        break;
      case 'P': {
        std::u32string& line = cells_[static_cast<size_t>(row_)];
        line.erase(static_cast<size_t>(col_), static_cast<size_t>(std::min(n, kColumns - col_)));
        // Pads the row back to 80 cells, the width Cell relies on.
        line.resize(kColumns, U' ');
        break;
      }
      case '@': {
        std::u32string& line = cells_[static_cast<size_t>(row_)];
        line.insert(static_cast<size_t>(col_), static_cast<size_t>(n), U' ');
        line.resize(kColumns);
        break;
      }
      default:
        break;  // looks, modes, reports
    }
  }

  void Put(char32_t ch) {
    // The wrap waits for the next printable character, so filling the last cell of the bottom row
    // does not scroll by itself.
    if (wrap_) {
      col_ = 0;
      LineFeed();
    }
    Cell(row_, col_) = ch;
    if (col_ == kColumns - 1)
      wrap_ = true;
    else
      ++col_;
  }

  void LineFeed() {
    wrap_ = false;
    // Only the bottom margin scrolls; below it the cursor moves down until it stops on the last
    // row.
    if (row_ == bottom_)
      ScrollUp(1);
    else if (row_ < kRows - 1)
      ++row_;
  }

  // Rows from..to moved up by k (down for a negative k), blank rows coming in.
  void Shift(int from, int to, int k) {
    // Removing before inserting keeps the rows outside from..to in place: for 1, 16 and k = 1,
    // rows 2 to 16 become 1 to 15 and row 16 is blank.
    for (int i = 0; i < std::abs(k); ++i) {
      if (k > 0) {
        cells_.erase(cells_.begin() + from);
        cells_.insert(cells_.begin() + to, std::u32string(kColumns, U' '));
      } else {
        cells_.erase(cells_.begin() + to);
        cells_.insert(cells_.begin() + from, std::u32string(kColumns, U' '));
      }
    }
  }
  // Capped at the region's height, after which every row in it is blank anyway.
  void ScrollUp(int n) { Shift(top_, bottom_, std::min(n, bottom_ - top_ + 1)); }
  void ScrollDown(int n) { Shift(top_, bottom_, -std::min(n, bottom_ - top_ + 1)); }

  static int Clamp(int v, int size) { return std::max(0, std::min(v, size - 1)); }
  char32_t& Cell(int r, int c) { return cells_[static_cast<size_t>(r)][static_cast<size_t>(c)]; }

  enum class State { kGround, kEsc, kCsi, kOsc, kSkipOne };
  State state_ = State::kGround;
  std::string params_;
  char32_t code_ = 0;
  int utf8_left_ = 0;
  std::vector<std::u32string> cells_;
  int row_ = 0, col_ = 0, saved_row_ = 0, saved_col_ = 0;
  // Both margins are inclusive, and top_ stays below bottom_.
  int top_ = 0, bottom_ = kRows - 1;
  // Set while the cursor rests on the last column after a character was put there.
  bool wrap_ = false;
};

}  // namespace bench
