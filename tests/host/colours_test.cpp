/*
 * Checks how PC text attributes turn into curses colours and flags. An attribute goes through
 * LookOf, which yields a pair number and flags; PairColours then turns the pair back into
 * foreground and background, so the two are tested against each other. Monochrome looks are judged
 * by flags alone.
 */
#include "host/terminal/colours.h"

#include <gtest/gtest.h>

#include <set>

namespace hostreal {
namespace {

TEST(Colours, PcColourNumbersBecomeCursesNumbers) {
  // PC: 0 black 1 blue 2 green 3 cyan 4 red 5 magenta 6 brown 7 grey; curses: 1 red 4 blue.
  const short expected[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int pc = 0; pc < 8; ++pc) {
    short fg, bg;
    // Both nibbles hold the same colour, so one call checks foreground and background: PC 4 gives
    // 0x44 and must come back as curses 1 twice.
    PairColours(Palette::kColour16, LookOf(static_cast<uint8_t>(pc << 4 | pc), Palette::kColour16,
                                           false).pair, fg, bg);
    EXPECT_EQ(fg, expected[pc]);
    EXPECT_EQ(bg, expected[pc]);
  }
}

TEST(Colours, EveryAttributeGetsItsOwnColoursInBothPalettes) {
  for (Palette p : {Palette::kColour16, Palette::kColour8}) {
    std::set<short> pairs;
    for (int a = 0; a < 256; ++a) {
      Look look = LookOf(static_cast<uint8_t>(a), p, false);
      ASSERT_GE(look.pair, 0);
      ASSERT_LT(look.pair, PairCount(p));
      pairs.insert(look.pair);
      short fg = 0, bg = 0;
      // Pair 0 is not looked up with PairColours; the checks below thus let only grey on black use
      // it.
      if (look.pair == 0) {
        fg = 7;  // the default pair: white on black
      } else {
        PairColours(p, look.pair, fg, bg);
      }
      const short pc_to_curses[8] = {0, 4, 2, 6, 1, 5, 3, 7};
      int pc_fg = a & 0x0F, pc_bg = (a >> 4) & 7;
      EXPECT_EQ(bg, pc_to_curses[pc_bg]) << a;
      // With 16 colours brightness is part of the number: 0x1E gives foreground 3 + 8 = 11. With 8
      // it becomes bold on colour 3.
      if (p == Palette::kColour16) {
        EXPECT_EQ(fg, pc_to_curses[pc_fg & 7] + (pc_fg & 8)) << a;
        EXPECT_EQ(look.flags & kLookBold, 0u) << a;
      } else {
        EXPECT_EQ(fg, pc_to_curses[pc_fg & 7]) << a;
        EXPECT_EQ((look.flags & kLookBold) != 0, (pc_fg & 8) != 0) << a;
      }
      EXPECT_EQ((look.flags & kLookBlink) != 0, (a & 0x80) != 0) << a;
    }
    // 16 or 8 foregrounds times 8 backgrounds; blink takes no pair of its own.
    EXPECT_EQ(static_cast<int>(pairs.size()), p == Palette::kColour16 ? 128 : 64);
  }
}

TEST(Colours, MonochromeLooks) {
  struct Case {
    uint8_t attr;
    bool mda;
    unsigned flags;
  } cases[] = {
      {0x07, false, 0},
      {0x0F, false, kLookBold},
      {0x70, false, kLookReverse},
      {0xF0, false, kLookReverse | kLookBlink},
      {0x1F, false, kLookReverse | kLookBold},
      {0x00, false, kLookBlank},
      {0x77, false, kLookBlank | kLookReverse},
      {0x01, true, kLookUnderline},
      {0x09, true, kLookUnderline | kLookBold},
      {0x01, false, 0},
      {0x08, false, kLookBold},
  };
  for (const auto& c : cases) {
    Look look = LookOf(c.attr, Palette::kMono, c.mda);
    EXPECT_EQ(look.flags, c.flags) << std::hex << int(c.attr);
    EXPECT_EQ(look.pair, 0);
  }
}

}  // namespace
}  // namespace hostreal
