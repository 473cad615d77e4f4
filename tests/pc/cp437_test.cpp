/*
 * Checks the mapping between code page 437 bytes and Unicode in both directions, and the UTF-8
 * encoder. Cp437Glyph must give a printable character for each byte, control codes included.
 * UnicodeToCp437 goes the other way for typed characters and gives nothing for controls, which is
 * why the round trip starts at 0x20.
 */
#include "pc/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace pc {
namespace {

TEST(Cp437, GlyphsOfTheControlCodesAndTheEdges) {
  struct Case {
    uint8_t byte;
    char32_t glyph;
  } cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x03, U'\u2665'}, {0x07, U'\u2022'},
      {0x0D, U'\u266A'}, {0x10, U'\u25BA'}, {0x18, U'\u2191'}, {0x1A, U'\u2192'},
      {0x1B, U'\u2190'}, {0x1F, U'\u25BC'}, {0x20, U' '},      {0x41, U'A'},
      {0x7E, U'~'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9E, U'\u20A7'},
      {0xB0, U'\u2591'}, {0xB3, U'\u2502'}, {0xC4, U'\u2500'}, {0xC9, U'\u2554'},
      {0xBC, U'\u255D'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xFE, U'\u25A0'},
      {0xFF, U' '},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437Glyph(c.byte), c.glyph) << std::hex << int(c.byte);
}

TEST(Cp437, EveryGlyphIsPrintableAndAllButTheBlanksAreDistinct) {
  std::set<char32_t> seen;
  for (int b = 0; b < 256; ++b) {
    char32_t g = Cp437Glyph(static_cast<uint8_t>(b));
    EXPECT_GE(g, U' ') << b;
    EXPECT_NE(g, U'\u007F') << b;
    EXPECT_FALSE(g >= 0x80 && g < 0xA0) << b;  // no C1 control reaches the terminal
    // These three bytes share the space as their glyph, so they would fail the check for
    // duplicates.
    if (b != 0x00 && b != 0x20 && b != 0xFF) {
      EXPECT_TRUE(seen.insert(g).second) << b;
    }
  }
}

TEST(Cp437, TypedCharactersRoundTripThroughTheGlyphs) {
  for (int b = 0x20; b < 0x100; ++b) {
    if (b == 0x7F) continue;
    // 0xFF is drawn as a plain space, which stands for 0x20 when typed. The no-break space is the
    // character that leads back to 0xFF.
    char32_t typed = b == 0xFF ? U'\u00A0' : Cp437Glyph(static_cast<uint8_t>(b));
    auto back = UnicodeToCp437(typed);
    ASSERT_TRUE(back.has_value()) << b;
    EXPECT_EQ(*back, b);
  }
}

TEST(Cp437, ControlsAndCharactersWithoutACodeGiveNothing) {
  // U+263A and U+2190 are the glyphs of 0x01 and 0x1B. Typing them must not produce those control
  // codes.
  for (char32_t c : {U'\0', U'\x01', U'\x1B', U'\x7F', U'\u0085', U'\u263A', U'\u2190',
                     U'\u20AC', U'\u00F8', U'\U0001F600'})
    EXPECT_FALSE(UnicodeToCp437(c).has_value()) << std::hex << uint32_t(c);
  EXPECT_EQ(UnicodeToCp437(U'\u03BC'), 0xE6);  // Greek mu typed for the micro sign
  EXPECT_EQ(UnicodeToCp437(U'\u03B2'), 0xE1);
}

TEST(Cp437, Utf8Encoding) {
  struct Case {
    char32_t ch;
    const char* utf8;
  } cases[] = {{U'A', "A"}, {U'\u00DF', "\xC3\x9F"}, {U'\u2554', "\xE2\x95\x94"},
               {U'\U0001F600', "\xF0\x9F\x98\x80"}};
  for (const auto& c : cases) {
    char buf[4];
    int len = 0;
    // AppendUtf8 writes at len and moves it on. Four bytes hold the longest encoding, with no room
    // for a terminator, so the string is built from the length.
    AppendUtf8(c.ch, buf, len);
    EXPECT_EQ(std::string(buf, len), c.utf8);
  }
}

}  // namespace
}  // namespace pc
