// The terminal as the PC's screen and keyboard: ncursesw on the user's terminal (or on any pair
// of streams, for measurements). Presents video memory cell by cell, handing ncurses only the
// cells that changed, and reads the terminal's input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/terminal/colours.h"
#include "host/terminal/keys.h"
#include "pc/video.h"

namespace hostreal {

// A text in lines of at most width characters, broken between words (at blanks, which are
// dropped there); only a word longer than a whole line is broken inside.
std::vector<std::string> WrapWords(const std::string& text, size_t width);

class Screen {
 public:
  struct Options {
    FILE* out = nullptr;      // nullptr: the controlling terminal on stdout / stdin
    FILE* in = nullptr;
    const char* term = nullptr;  // nullptr: $TERM
    bool no_color = false;       // as NO_COLOR asks
    int escape_delay_ms = 25;    // ncurses' wait for the rest of an escape sequence
    // Hand every cell to ncurses at each Present, not only the changed ones: only for
    // measuring what that would cost.
    bool every_cell = false;
  };

  Screen();
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Takes over the terminal; false (with a reason) when it cannot.
  bool Start(const Options& options, std::string& error);
  // Gives the terminal back as it was; safe to call more than once.
  void Stop();
  bool Active() const { return active_; }

  Palette palette() const { return palette_; }
  bool HasColours() const { return has_colours_; }
  uint8_t StartMode() const;

  // A cursor that the program hides for no longer than this (a designed pause, a redraw of
  // the clock) stays shown on the terminal, where it was, so that it does not flicker.
  static constexpr uint64_t kCursorHideUs = 250000;

  // Draws what changed since the last call and places the cursor, at now_us on a monotonic
  // clock (0: every hidden cursor is hidden at once). As the presenter it clears the video
  // memory's dirty marks once every cell is shown.
  void Present(pc::Video& video, uint64_t now_us = 0);
  // Whether Present would change anything (clearing the dirty marks when nothing would).
  bool Differs(pc::Video& video, uint64_t now_us = 0);
  // When a cursor the program keeps hidden is to be hidden on the terminal (0: none waits).
  uint64_t CursorHideDueUs() const;
  // The terminal's size may have changed: take it anew, and draw everything at the next Present.
  void Resize();
  // Draws everything at the next Present (after something else wrote to the terminal).
  void Invalidate() { valid_ = false; }

  // A child program gets the terminal meanwhile.
  void Suspend();
  void Resume();

  bool Bell();  // false where the terminal has no bell

  // The next piece of input, if one is there. Never waits (but for ncurses' escape delay after
  // a lone Esc).
  bool Read(TermInput& input);

  // The key codes of this terminal: the fixed ones, the modified function keys looked up in the
  // terminal description, and common sequences the description lacks.
  KeyTable BuildKeyTable();
  // For the key test: the terminal capability and its escape sequence behind a key code.
  std::string DescribeKeyCode(int code) const;

  // Restores the terminal from a signal handler (async-signal-safe): the saved terminal modes and
  // the strings that leave the alternate screen and show the cursor.
  static void EmergencyRestore();

  int Lines() const;
  int Columns() const;

 private:
  void Use() const;  // makes this the current ncurses screen
  void DrawNotice(const pc::Video& video);
  void DrawCell(int col, int row, const pc::Cell& cell);
  // Writing the terminal's sequences directly (see Impl); ncurses otherwise.
  void SetUpDirect();
  void PresentDirect(pc::Video& video, uint64_t now_us);
  void ScrollDirect(const pc::Video& video);
  void LeaveDirect();
  char32_t GlyphOf(const pc::Cell& cell, const Look& look) const;
  // Whether the terminal's cursor is to be shown for the program's cursor at now_us.
  bool CursorShown(const pc::Video& video, uint64_t now_us);

  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool active_ = false;
  bool has_colours_ = false;
  Palette palette_ = Palette::kMono;
  bool mda_ = false;
  bool every_cell_ = false;
  // What the terminal shows.
  pc::Cell shown_[pc::kMaxRows][pc::kColumns];
  bool row_unknown_[pc::kMaxRows] = {};  // what the terminal shows in the row is not known
  bool valid_ = false;
  bool blanked_ = false;
  bool notice_ = false;
  int shown_rows_ = 0;
  int cursor_col_ = -1, cursor_row_ = -1;
  int cursor_visibility_ = -1;
  bool hiding_ = false;        // the program's cursor is hidden, since hidden_since_us_
  uint64_t hidden_since_us_ = 0;
  char32_t glyphs_[256] = {};
};

}  // namespace hostreal
