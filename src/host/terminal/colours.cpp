/*
 * Turns a PC attribute byte into a curses pair number and flags, and pair numbers back into
 * colours. LookOf and PairColours must stay exact inverses in their numbering, since pairs are set
 * up by one and used by the other.
 */
#include "host/terminal/colours.h"

namespace hostreal {

Look LookOf(uint8_t attr, Palette palette, bool mda) {
  int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  Look look;
  if (attr & 0x80) look.flags |= kLookBlink;
  switch (palette) {
    case Palette::kColour16:
      look.pair = static_cast<short>(1 + bg * 16 + fg);
      break;
    // Attribute 0x1E has background 1, curses 4, and foreground 6 once its bright bit is off,
    // curses 3: 4 * 8 + (3 ^ 7) = 36, plus bold.
    case Palette::kColour8:
      // Pair 0 is white on black, so the pair number counts foregrounds down from white.
      look.pair = static_cast<short>(kCursesColour[bg] * 8 + (kCursesColour[fg & 7] ^ 7));
      if (fg & 8) look.flags |= kLookBold;
      break;
    case Palette::kMono:
      // Equal colours hide the character unless the bright bit sets it apart; 0x77 becomes a
      // reversed blank.
      if ((fg & 7) == bg && !(fg & 8)) {
        look.flags |= kLookBlank;
        if (bg) look.flags |= kLookReverse;
        break;
      }
      if (bg) look.flags |= kLookReverse;
      if (fg & 8) look.flags |= kLookBold;
      if (mda && (fg & 7) == 1 && bg == 0) look.flags |= kLookUnderline;
      break;
  }
  return look;
}

int PairCount(Palette palette) {
  switch (palette) {
    case Palette::kColour16: return 1 + 8 * 16;
    case Palette::kColour8: return 64;
    case Palette::kMono: return 1;
  }
  return 1;
}

void PairColours(Palette palette, short pair, short& fg, short& bg) {
  if (palette == Palette::kColour16) {
    // Pair 32 gives foreground 15 and background 1, as from attribute 0x1F. Pair 0 has no place in
    // this formula.
    int pc_fg = (pair - 1) % 16, pc_bg = (pair - 1) / 16;
    fg = static_cast<short>(kCursesColour[pc_fg & 7] + (pc_fg & 8));
    bg = kCursesColour[pc_bg];
  } else {
    fg = static_cast<short>((pair % 8) ^ 7);
    bg = static_cast<short>(pair / 8);
  }
}

}  // namespace hostreal
