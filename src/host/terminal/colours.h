// PC text attributes as curses colour pairs and video attributes.
#pragma once

#include <cstdint>

namespace hostreal {

// What the terminal can show.
enum class Palette {
  kColour16,  // 16 foreground colours on 8 backgrounds, one pair each
  kColour8,   // 8 colours: bright foregrounds become bold
  kMono,      // no colours (or NO_COLOR): reverse, bold, underline
};

enum LookFlags : unsigned {
  kLookBold = 1,
  kLookBlink = 2,
  kLookReverse = 4,
  kLookUnderline = 8,
  kLookBlank = 16,  // the character cannot be seen: show a blank
};

struct Look {
  short pair = 0;
  unsigned flags = 0;
  bool operator==(const Look&) const = default;
};

// PC colour numbers (blue 1, red 4) as curses numbers (red 1, blue 4).
constexpr short kCursesColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The look of a cell with this attribute. `mda` is a monochrome adapter (mode 7), which
// underlines foreground 1 on background 0.
Look LookOf(uint8_t attr, Palette palette, bool mda);

// The colour pairs a palette uses (pair 0, white on black, is the terminal's default pair and
// is not counted): pairs 1..PairCount() - 1 get the colours of PairColours.
int PairCount(Palette palette);
void PairColours(Palette palette, short pair, short& fg, short& bg);

}  // namespace hostreal
