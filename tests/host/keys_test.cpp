/*
 * Feeds the key decoder made-up input with made-up times and compares the BIOS-style key events
 * that come out. Time is passed in as a number, so no test sleeps and a gap can be set to the
 * microsecond. Inputs go in through Feed, Tick moves the clock on when nothing is typed, and Pop
 * hands out finished events until it is empty. The later tests check the key names and the scan
 * codes of the Alt letters without a decoder.
 */
#include "host/terminal/keys.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <vector>

namespace hostreal {
namespace {

// Both are in microseconds: 300 ms and 15 ms. A key 5 ms after Esc counts as sent together with it
// (Alt-q below), one 150 ms after it as typed separately (Esc 1 = F1).
constexpr uint64_t kWindow = 300000, kBurst = 15000;
// Lies above the KEY_ codes that curses defines itself, so the entry made with it replaces none of
// those.
constexpr int kAltF1Code = 0x3000;  // as if looked up in the terminal description

// One input and its moment in milliseconds on the test's own clock, which starts at 0.
struct Step {
  TermInput in;
  uint64_t at_ms;
};
// The flag tells the two kinds of input apart: false for a character, true for a curses key code.
// The same number can mean different things under each.
Step Ch(char32_t c, uint64_t at_ms = 0) { return {{false, c}, at_ms}; }
Step Key(int code, uint64_t at_ms = 0) { return {{true, static_cast<uint32_t>(code)}, at_ms}; }

// Builds a new decoder on each call, so a pending Esc from one case can't leak into the next.
// Events are drained after each input, since one input may release several: Enter after a lone Esc
// yields both Esc and Enter.
std::vector<pc::KeyEvent> Decode(const std::vector<Step>& steps, uint64_t end_ms = 10000) {
  KeyTable table = FixedKeys();
  table[kAltF1Code] = bios::AltF(1);
  KeyDecoder d(table, kWindow, kBurst);
  std::vector<pc::KeyEvent> out;
  for (const auto& s : steps) {
    // The steps count in milliseconds, the decoder in microseconds.
    d.Feed(s.in, s.at_ms * 1000);
    while (auto k = d.Pop()) out.push_back(*k);
  }
  // Moves the clock to 10 s, well past the window, so that an Esc still waiting for a second key
  // comes out. Without this the lone Esc case would yield nothing.
  d.Tick(end_ms * 1000);
  while (auto k = d.Pop()) out.push_back(*k);
  return out;
}

using Keys = std::vector<pc::KeyEvent>;
// An extended key has character 0 and is told by its scan code alone. A plain typed character is
// the reverse: scan code 0 unless the case gives one.
constexpr pc::KeyEvent Ext(uint8_t scan) { return {0, scan}; }
constexpr pc::KeyEvent Chr(uint8_t ch, uint8_t scan = 0) { return {ch, scan}; }

// An empty list as the wanted result means that the input is dropped without an event.
TEST(KeyDecoder, SingleKeys) {
  struct Case {
    const char* what;
    Step step;
    Keys want;
  } cases[] = {
      {"F1", Key(KEY_F(1)), {Ext(0x3B)}},
      {"F10", Key(KEY_F(10)), {Ext(0x44)}},
      {"Shift-Tab", Key(KEY_BTAB), {Ext(0x0F)}},
      {"Home", Key(KEY_HOME), {Ext(0x47)}},
      {"Up", Key(KEY_UP), {Ext(0x48)}},
      {"PgUp", Key(KEY_PPAGE), {Ext(0x49)}},
      {"Left", Key(KEY_LEFT), {Ext(0x4B)}},
      {"Right", Key(KEY_RIGHT), {Ext(0x4D)}},
      {"End", Key(KEY_END), {Ext(0x4F)}},
      {"Down", Key(KEY_DOWN), {Ext(0x50)}},
      {"PgDn", Key(KEY_NPAGE), {Ext(0x51)}},
      {"Ins", Key(KEY_IC), {Ext(0x52)}},
      {"Del", Key(KEY_DC), {Ext(0x53)}},
      {"looked-up Alt-F1", Key(kAltF1Code), {Ext(0x68)}},
      {"unknown key code", Key(KEY_F(30)), {}},
      {"Enter", Ch('\r'), {Chr(0x0D, 0x1C)}},
      {"keypad Enter", Key(KEY_ENTER), {Chr(0x0D, 0x1C)}},
      {"Backspace 7Fh", Ch(0x7F), {Chr(0x08, 0x0E)}},
      {"Backspace 08h", Ch(0x08), {Chr(0x08, 0x0E)}},
      {"Backspace key", Key(KEY_BACKSPACE), {Chr(0x08, 0x0E)}},
      {"Tab", Ch('\t'), {Chr(0x09, 0x0F)}},
      {"Ctrl-A", Ch(0x01), {Chr(0x01, 0x1E)}},
      {"Ctrl-Z", Ch(0x1A), {Chr(0x1A, 0x2C)}},
      {"letter", Ch('k'), {Chr('k')}},
      {"umlaut", Ch(U'\u00FC'), {Chr(0x81)}},
      {"no CP437 code", Ch(U'\u20AC'), {}},
      {"NUL", Ch(0), {}},
      {"Esc alone, after the window", Ch(0x1B), {Chr(0x1B, 0x01)}},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode({c.step}), c.want) << c.what;
}

// The same keys appear with different gaps because the gap decides the meaning: Esc and 7 together
// are Alt-7 (7Eh), 299 ms apart F7 (41h). At 301 ms the window is over, and Esc and the digit come
// out as two keys. When a typed sequence turns out to have no meaning, its keys are released in
// order and none is lost.
TEST(KeyDecoder, EscCombinations) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    Keys want;
  } cases[] = {
      // Alt + key as the terminal sends it: Esc and the key together.
      {"Alt-x", {Ch(0x1B, 100), Ch('x', 100)}, {Ext(0x2D)}},
      {"Alt-X (shifted)", {Ch(0x1B, 100), Ch('X', 100)}, {Ext(0x2D)}},
      {"Alt-q", {Ch(0x1B, 100), Ch('q', 105)}, {Ext(0x10)}},
      {"Alt-m", {Ch(0x1B, 100), Ch('m', 100)}, {Ext(0x32)}},
      {"Alt-7", {Ch(0x1B, 100), Ch('7', 100)}, {Ext(0x7E)}},
      {"Alt-F1 as Esc F1", {Ch(0x1B, 100), Key(KEY_F(1), 100)}, {Ext(0x68)}},
      {"Alt-Up: just Up", {Ch(0x1B, 100), Key(KEY_UP, 100)}, {Ext(0x48)}},
      {"unknown CSI sequence swallowed", {Ch(0x1B, 100), Ch('[', 100), Ch('1', 100),
        Ch(';', 100), Ch('2', 100), Ch('A', 100), Ch('z', 400)}, {Chr('z')}},
      {"unknown SS3 sequence swallowed", {Ch(0x1B, 100), Ch('O', 100), Ch('x', 100)}, {}},
      {"Alt-O", {Ch(0x1B, 100), Ch('O', 100)}, {Ext(0x18)}},
      {"Alt + punctuation means nothing", {Ch(0x1B, 100), Ch(';', 100)}, {}},
      // The second way: typed one after the other within the window.
      {"Esc 1 = F1", {Ch(0x1B, 100), Ch('1', 250)}, {Ext(0x3B)}},
      {"Esc 0 = F10", {Ch(0x1B, 100), Ch('0', 250)}, {Ext(0x44)}},
      {"Esc 7 = F7", {Ch(0x1B, 100), Ch('7', 399)}, {Ext(0x41)}},
      {"Esc Esc x = Alt-X", {Ch(0x1B, 100), Ch(0x1B, 200), Ch('x', 300)}, {Ext(0x2D)}},
      {"Esc then a typed command", {Ch(0x1B, 100), Ch('C', 200), Ch(' ', 300)},
       {Chr(0x1B, 0x01), Chr('C'), Chr(' ')}},
      {"Esc Esc 1 = Alt-F1", {Ch(0x1B, 100), Ch(0x1B, 200), Ch('1', 300)}, {Ext(0x68)}},
      {"Esc Esc 7 = Alt-F7", {Ch(0x1B, 100), Ch(0x1B, 200), Ch('7', 300)}, {Ext(0x6E)}},
      {"Esc - 2 = Ctrl-F2", {Ch(0x1B, 100), Ch('-', 200), Ch('2', 300)}, {Ext(0x5F)}},
      {"Esc - 3 = Ctrl-F3", {Ch(0x1B, 100), Ch('-', 200), Ch('3', 300)}, {Ext(0x60)}},
      {"Esc - e = Ctrl-End", {Ch(0x1B, 100), Ch('-', 200), Ch('e', 300)}, {Ext(0x75)}},
      {"Esc - End = Ctrl-End", {Ch(0x1B, 100), Ch('-', 200), Key(KEY_END, 300)}, {Ext(0x75)}},
      {"Esc Tab = Shift-Tab", {Ch(0x1B, 100), Ch('\t', 200)}, {Ext(0x0F)}},
      // Esc followed too late, or by a key without a meaning after Esc.
      {"Esc, then 1 after the window", {Ch(0x1B, 100), Ch('1', 401)},
       {Chr(0x1B, 0x01), Chr('1')}},
      {"Esc then Enter", {Ch(0x1B, 100), Ch('\r', 200)}, {Chr(0x1B, 0x01), Chr(0x0D, 0x1C)}},
      {"Esc then Up", {Ch(0x1B, 100), Key(KEY_UP, 200)}, {Chr(0x1B, 0x01), Ext(0x48)}},
      {"Esc Esc alone", {Ch(0x1B, 100), Ch(0x1B, 200)}, {Chr(0x1B, 0x01), Chr(0x1B, 0x01)}},
      {"Esc, then Alt-x", {Ch(0x1B, 100), Ch(0x1B, 200), Ch('x', 200)}, {Chr(0x1B, 0x01), Ext(0x2D)}},
      {"Esc - alone", {Ch(0x1B, 100), Ch('-', 200)}, {Chr(0x1B, 0x01), Chr('-')}},
      {"Esc - x", {Ch(0x1B, 100), Ch('-', 200), Ch('x', 300)},
       {Chr(0x1B, 0x01), Chr('-'), Chr('x')}},
      {"typing on after Alt-x", {Ch(0x1B, 100), Ch('x', 100), Ch('a', 110)},
       {Ext(0x2D), Chr('a')}},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.steps), c.want) << c.what;
}

// With Esc at 1,000,000 us the deadline is 1,300,000: a tick at 1,299,999 still holds it back, the
// next microsecond releases it.
TEST(KeyDecoder, LoneEscWaitsExactlyTheWindow) {
  KeyDecoder d(FixedKeys(), kWindow, kBurst);
  d.Feed({false, 0x1B}, 1000000);
  EXPECT_EQ(d.Deadline(), 1000000 + kWindow);
  d.Tick(1000000 + kWindow - 1);
  EXPECT_FALSE(d.Pop().has_value());
  d.Tick(1000000 + kWindow);
  EXPECT_EQ(d.Pop(), bios::kEsc);
  // With nothing left waiting there is no deadline either.
  EXPECT_EQ(d.Deadline(), KeyDecoder::kNever);
}

// Alt returns an optional, hence the dereferencing. The last case goes from the CP437 code 81h to
// the Unicode letter in the name.
TEST(KeyNames, NamesForTheKeyTest) {
  struct Case {
    pc::KeyEvent key;
    const char* name;
  } cases[] = {{bios::F(1), "F1"},           {bios::AltF(7), "Alt-F7"},
               {bios::kCtrlEnd, "Ctrl-End"}, {*bios::Alt('x'), "Alt-X"},
               {*bios::Alt('7'), "Alt-7"},   {{0x01, 0x1E}, "Ctrl-A (01h)"},
               {{'a', 0}, "'a' (61h)"},      {bios::kEsc, "Esc"},
               {{0x81, 0}, "'\u00FC' (81h)"}};
  for (const auto& c : cases) EXPECT_EQ(KeyName(c.key), c.name);
}

// Scan codes rise by one along each row of the keyboard, so a row's first code plus the position
// gives the rest: E is third in the top row, 10h + 2 = 12h.
TEST(KeyScanCodes, AltLetters) {
  const char* rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  const uint8_t first[] = {0x10, 0x1E, 0x2C};
  for (int r = 0; r < 3; ++r)
    for (int i = 0; rows[r][i]; ++i) {
      EXPECT_EQ(bios::LetterScan(rows[r][i]), first[r] + i) << rows[r][i];
      // Adding 32 turns an ASCII capital into its small letter, so Alt is checked with small
      // letters and LetterScan with capitals.
      EXPECT_EQ(bios::Alt(static_cast<char>(rows[r][i] + 32)), Ext(static_cast<uint8_t>(first[r] + i)));
    }
}

}  // namespace
}  // namespace hostreal
