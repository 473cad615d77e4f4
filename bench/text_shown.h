// How far a received text has been shown on a terminal, seen from the terminal's screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "terminal_screen.h"

namespace bench {

// How far a text of lines (ended by CR) has been on the screen, seen at moments. The text shows
// as rows in order, a line each: a row shows a line whole, or the line under way its beginning,
// and the text row above it shows the line before. It is looked for on the screen, not in the
// bytes written: a presenter writes a cell only where it changes (a letter that the row showed
// already at that place is not written again) and draws a row again whole after a scroll, so
// the bytes hold the text with gaps and repeats.
class TextShown {
 public:
  explicit TextShown(const std::string& text) {
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i < text.size() && text[i] != '\r') continue;
      size_t b = start;
      while (b < i && static_cast<unsigned char>(text[b]) <= 0x20) ++b;
      size_t e = i;
      while (e > b && text[e - 1] == ' ') --e;
      if (e > b) lines_.push_back({text.substr(b, e - b), b});
      start = i + 1;
    }
  }
  // The screen at now, when the text before `fed` has been sent: no more than that counts, so
  // that what the screen showed before (a line of the same words) is not taken for the text.
  void Look(const TerminalScreen& screen, uint64_t now, size_t fed) {
    std::string row_text[TerminalScreen::kRows];
    for (int r = 0; r < TerminalScreen::kRows; ++r) row_text[r] = Segment(screen.Row(r));
    size_t best = shown_to_;
    for (int r = 0; r < TerminalScreen::kRows; ++r) {
      const std::string& seg = row_text[r];
      if (seg.empty()) continue;
      const std::string* above = nullptr;
      for (int a = r - 1; a >= 0 && !above; --a)
        if (!row_text[a].empty()) above = &row_text[a];
      for (size_t l = line_; l < lines_.size() && l < line_ + 80; ++l) {
        const size_t n = Begun(seg, l);
        if (n == 0) continue;
        if (l > 0 && (!above || Begun(*above, l - 1) != lines_[l - 1].text.size())) continue;
        if (lines_[l].start + n > best && lines_[l].start + n <= fed) {
          best = lines_[l].start + n;
          best_line_ = l;
        }
      }
    }
    if (best > shown_to_) {
      shown_to_ = best;
      line_ = best_line_;
      seen_.push_back({best, now});
    }
  }
  // When the text's character i was first on the screen (0: never).
  uint64_t ShownAt(size_t i) {
    while (next_seen_ < seen_.size() && seen_[next_seen_].first <= i) ++next_seen_;
    return next_seen_ < seen_.size() ? seen_[next_seen_].second : 0;
  }

 private:
  // How much of line l a row's text shows (0: none of it). The first line goes on from
  // whatever the window's line held before it.
  size_t Begun(const std::string& seg, size_t l) const {
    const std::string& line = lines_[l].text;
    for (size_t k = 0; k < (l == 0 ? seg.size() : 1); ++k)
      if (seg.size() - k <= line.size() && line.compare(0, seg.size() - k, seg, k) == 0)
        return seg.size() - k;
    return 0;
  }
  // The longest run of plain characters in a row (a window's frame apart), blanks trimmed.
  static std::string Segment(const std::u32string& row) {
    std::string best, run;
    for (size_t c = 0; c <= row.size(); ++c) {
      if (c < row.size() && row[c] < 0x80) {
        run += static_cast<char>(row[c]);
        continue;
      }
      const size_t b = run.find_first_not_of(' ');
      const size_t e = run.find_last_not_of(' ');
      if (b != std::string::npos && e - b + 1 > best.size()) best = run.substr(b, e - b + 1);
      run.clear();
    }
    return best;
  }
  struct Line {
    std::string text;
    size_t start;  // where it begins in the text
  };
  std::vector<Line> lines_;
  size_t line_ = 0, best_line_ = 0;  // the line under way
  size_t shown_to_ = 0;              // the text before this has been on the screen
  std::vector<std::pair<size_t, uint64_t>> seen_;  // shown_to_ and since when
  size_t next_seen_ = 0;
};

}  // namespace bench
