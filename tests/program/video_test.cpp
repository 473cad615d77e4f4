// The video primitives: colour sets, text mode, the writers on both access paths, the clock
// text and the screen blanking.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "program/screen_fixture.h"
#include "screen/video.h"

namespace {

using screentest::ScreenTest;
namespace keys = testhost::keys;

// The defaulted comparison takes in every field, so one EXPECT_EQ checks the whole colour set. The
// values are filled by position: Current, kMono and kColour must keep this field order.
struct Attributes {
  uint16_t receive, transmit, window, status1, status2, input, border, error, delayed, blink;
  bool operator==(const Attributes&) const = default;
};

Attributes Current() {
  return {koba::ReceiveAttr, koba::TransmitAttr, koba::WindowAttr, koba::Status1Attr,
          koba::Status2Attr, koba::InputAttr,    koba::BorderAttr, koba::ErrorAttr,
          koba::DelayedAttr, koba::BlinkAttr};
}

// Background in the high half, foreground in the low: 0x07 is light grey on black, 0x70 the
// reverse, 0x1F white on blue.
constexpr Attributes kMono{0x07, 0x0F, 0x07, 0x70, 0x07, 0x07, 0x07, 0x70, 0x07, 0xF0};
constexpr Attributes kColour{0x70, 0x1F, 0x1F, 0x70, 0x4F, 0x1E, 0x20, 0x4F, 0x74, 0xF4};

struct ColourSetCase {
  const char* name;
  uint8_t start_mode;
  // nullopt leaves the environment variable unset.
  std::optional<std::string> vozezuvo;
  bool mono;
  // Expected apart from `mono`, since the segment follows the adapter's mode and not the colours.
  uint16_t segment;
};

class ColourSetTest : public ScreenTest, public ::testing::WithParamInterface<ColourSetCase> {};

TEST_P(ColourSetTest, FollowsTheModeAndVozezuvo) {
  const ColourSetCase& c = GetParam();
  host.SetStartMode(c.start_mode);
  if (c.vozezuvo) host.SetEnv("VOZEZUVO", *c.vozezuvo);
  // The body is empty: what is checked below is the state the start-up alone leaves.
  Run([] {});
  EXPECT_EQ(Current(), c.mono ? kMono : kColour);
  EXPECT_EQ(koba::VideoSegment, c.segment);
  EXPECT_EQ(koba::LastRow, 25);
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(host.RowText(row), std::string(80, ' ')) << "the screen is cleared, row " << row;
}

// In mode 3 only the exact "y" gives the monochrome set; "Y" and "yes" keep the colours, and the
// segment stays 0xB800 even with "y". Modes 7 and 2 are monochrome without it, and "n" does not
// bring the colours back.
INSTANTIATE_TEST_SUITE_P(
    Modes, ColourSetTest,
    ::testing::Values(
        ColourSetCase{"ColourUnset", 3, std::nullopt, false, 0xB800},
        ColourSetCase{"ColourLowerY", 3, "y", true, 0xB800},
        ColourSetCase{"ColourUpperY", 3, "Y", false, 0xB800},
        ColourSetCase{"ColourYes", 3, "yes", false, 0xB800},
        ColourSetCase{"MonochromeAdapter", 7, "n", true, 0xB000},
        ColourSetCase{"BlackAndWhite", 2, std::nullopt, true, 0xB800}),
    [](const auto& info) { return std::string(info.param.name); });

struct RowsCase {
  const char* name;
  uint8_t start_mode;
  char vga;
  int rows;
};

class TextModeTest : public ScreenTest, public ::testing::WithParamInterface<RowsCase> {};

TEST_P(TextModeTest, VgaModeGivesFiftyRowsOnlyOnAColourAdapter) {
  host.SetStartMode(GetParam().start_mode);
  // The setting has to be in place before SetTextMode, which works out the number of rows from it
  // and the adapter.
  Run([] {
    koba::Settings.VgaMode = GetParam().vga;
    koba::SetTextMode();
  });
  EXPECT_EQ(koba::LastRow, GetParam().rows);
  EXPECT_EQ(host.Rows(), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(Modes, TextModeTest,
                         ::testing::Values(RowsCase{"ColourVga", 3, 'y', 50},
                                           RowsCase{"ColourNoVga", 3, 'n', 25},
                                           RowsCase{"MonochromeVga", 7, 'y', 25}),
                         [](const auto& info) { return std::string(info.param.name); });

// The second call has to undo the first: a LastRow set only when going to 50 rows would stay at 50
// here.
TEST_F(ScreenTest, SetTextModeReturnsFromFiftyToTwentyFiveRows) {
  Run([] {
    koba::Settings.VgaMode = 'y';
    koba::SetTextMode();
    koba::Settings.VgaMode = 'n';
    koba::SetTextMode();
  });
  EXPECT_EQ(koba::LastRow, 25);
}

// The access path a pair of settings chooses.
struct PathCase {
  const char* name;
  char video_output;
  char cga_snow;
  // What DirectPath() must answer: true needs both 'R' and no snow handling; either 'B' or 'y'
  // alone turns it off.
  bool direct;
};

const auto kPaths = ::testing::Values(PathCase{"Direct", 'R', 'n', true},
                                      PathCase{"Snow", 'R', 'y', false},
                                      PathCase{"Bios", 'B', 'n', false});

// Call it inside Run and before any writing, as it sets the text mode again after changing both
// settings.
void UsePath(const PathCase& path) {
  koba::Settings.VideoOutput = path.video_output;
  koba::Settings.CgaSnow = path.cga_snow;
  koba::SetTextMode();
}

class PathTest : public ScreenTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(PathTest, SettingsChooseThePath) {
  Run([] { UsePath(GetParam()); });
  EXPECT_EQ(koba::DirectPath(), GetParam().direct);
}

TEST_P(PathTest, PutTextAtCursorOfEightyOneCharactersEndsInColumnEighty) {
  std::string text;
  // 81 different characters, '!' to 'q', so that each column tells which one landed there.
  for (int i = 0; i < 81; ++i) text += static_cast<char>('!' + i);
  Run([&] {
    UsePath(GetParam());
    koba::CurrentAttr = 0x1E;
    koba::GotoColRow(1, 5);
    koba::PutTextAtCursor(text);
  });
  EXPECT_EQ(host.Text(1, 5, 79), text.substr(0, 79));
  // The 80th character, 'p', went to column 80 first and the 81st, 'q', replaced it there.
  EXPECT_EQ(host.Char(80, 5), static_cast<uint8_t>(text[80]));
  EXPECT_EQ(Attrs(1, 5, 80), Same(0x1E, 80));
  EXPECT_EQ(host.RowText(6), std::string(80, ' ')) << "never wraps";
  EXPECT_EQ(host.CursorCol(), 80);
  EXPECT_EQ(host.CursorRow(), 5);
}

// Where a text at the cursor ends up, on every path: the row as characters (the row held dots
// before), and where the cursor is left.
struct TextAtCursorCase {
  const char* name;
  int col;
  std::string text;
  std::string row_end;  // columns 71-80 afterwards
  int cursor_col;
};

struct TextAtCursorPathCase {
  TextAtCursorCase text;
  PathCase path;
};

// gtest prints a failing parameter through this, as text and path name instead of raw bytes.
void PrintTo(const TextAtCursorPathCase& c, std::ostream* os) {
  *os << c.text.name << c.path.name;
}

class TextAtCursorTest : public ScreenTest,
                         public ::testing::WithParamInterface<TextAtCursorPathCase> {};

TEST_P(TextAtCursorTest, LeavesTheCellsAndTheCursorAsDesigned) {
  const TextAtCursorCase& c = GetParam().text;
  Run([&] {
    UsePath(GetParam().path);
    koba::CurrentAttr = 0x07;
    koba::GotoColRow(1, 7);
    // Dots in another attribute fill the row first, so that a cell the text should not touch shows
    // both by character and by attribute. The cursor and the attribute are then set afresh for the
    // text itself.
    koba::PutTextAtCursor(std::string(80, '.'));
    koba::CurrentAttr = 0x4E;
    koba::GotoColRow(static_cast<uint8_t>(c.col), 7);
    koba::PutTextAtCursor(c.text);
  });
  EXPECT_EQ(host.Text(71, 7, 10), c.row_end);
  for (int col = 71; col <= 80; ++col) {
    // The range may run past the edge: 16 characters from column 71 reach 86, but the loop ends at
    // 80, so all ten cells count as written. An empty text gives an empty range.
    const bool written = col >= c.col && col < c.col + static_cast<int>(c.text.size());
    EXPECT_EQ(host.Attr(col, 7), written ? 0x4E : 0x07) << "col " << col;
  }
  EXPECT_EQ(host.RowText(8), std::string(80, ' ')) << "never wraps";
  EXPECT_EQ(host.CursorCol(), c.cursor_col);
  EXPECT_EQ(host.CursorRow(), 7);
}

std::vector<TextAtCursorPathCase> TextAtCursorCases() {
  // Characters past the edge pile up in column 80 and the last one stays: "abc" from 79 puts 'a'
  // in 79, then 'b' and 'c' both in 80, which leaves "ac". The cursor normally stands after the
  // text (75 and "ab" give 77), but a text ending in 79 leaves it on 79, and it never goes beyond
  // 80.
  const TextAtCursorCase texts[] = {
      {"Empty", 75, "", "..........", 75},
      {"EndsBefore79", 75, "ab", "....ab....", 77},
      {"EndsOn79", 77, "abc", "......abc.", 79},
      {"EndsOn80", 78, "abc", ".......abc", 80},
      {"OneOn80", 80, "a", ".........a", 80},
      {"OnePastTheEdge", 79, "abc", "........ac", 80},
      {"FarPastTheEdge", 71, "abcdefghijklmnop", "abcdefghip", 80},
      {"OneOn79", 79, "a", "........a.", 79},
  };
  // The same three pairs as kPaths, repeated as an array because kPaths is a gtest generator and
  // cannot be looped over here.
  const PathCase paths[] = {{"Direct", 'R', 'n', true}, {"Snow", 'R', 'y', false},
                            {"Bios", 'B', 'n', false}};
  std::vector<TextAtCursorPathCase> cases;
  for (const TextAtCursorCase& t : texts)
    for (const PathCase& p : paths) cases.push_back({t, p});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Texts, TextAtCursorTest, ::testing::ValuesIn(TextAtCursorCases()),
                         [](const auto& info) {
                           // Both names are needed, as each text occurs once per path and gtest
                           // wants unique test names.
                           return std::string(info.param.text.name) + info.param.path.name;
                         });

TEST_P(PathTest, CellsGoWhereTheyAreAskedFor) {
  uint8_t ch = 0, attr = 0;
  Run([&] {
    UsePath(GetParam());
    // The last cell of a 25-row screen, with a character and attribute that differ, so that
    // swapped bytes would show. It is checked on the host's screen as well as by reading back,
    // since a PutCell and GetCell wrong in the same way would agree with each other.
    koba::PutCell(80, 25, 0xDB, 0x4F);
    koba::GetCell(80, 25, ch, attr);
  });
  EXPECT_EQ(host.Char(80, 25), 0xDB);
  EXPECT_EQ(host.Attr(80, 25), 0x4F);
  EXPECT_EQ(ch, 0xDB);
  EXPECT_EQ(attr, 0x4F);
}

INSTANTIATE_TEST_SUITE_P(Paths, PathTest, kPaths,
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenTest, WriteAtWrapsAtTheWindowAndKeepsTheAttribute) {
  uint8_t attr_after = 0;
  Run([&] {
    koba::OutputWindow(10, 3, 20, 6);
    koba::CurrentAttr = 0x07;
    // The window ends in column 20, so "ABC" fills 18 to 20 and "DE" goes on in column 10 of the
    // next row, leaving the cursor in 12.
    koba::WriteAt(18, 4, 0x4F, "ABCDE");
    attr_after = koba::CurrentAttr;
  });
  EXPECT_EQ(host.Text(18, 4, 3), "ABC");
  EXPECT_EQ(host.Text(10, 5, 2), "DE");
  EXPECT_EQ(host.Attr(10, 5), 0x4F);
  EXPECT_EQ(attr_after, 0x07);
  EXPECT_EQ(host.CursorCol(), 12) << "the cursor stays after the text";
}

TEST_F(ScreenTest, BlankAtPutsTheCursorBack) {
  Run([] {
    koba::WriteAt(1, 2, 0x07, "Hello world");
    koba::CurrentAttr = 0x70;
    koba::GotoColRow(40, 10);
    // Four cells from column 3 are columns 3 to 6, the "llo" and the space after it. They take
    // CurrentAttr, 0x70, not the 0x07 of the text they replace.
    koba::BlankAt(3, 2, 4);
  });
  EXPECT_EQ(host.Text(1, 2, 11), "He    world");
  EXPECT_EQ(host.Attr(3, 2), 0x70);
  EXPECT_EQ(host.CursorCol(), 40);
  EXPECT_EQ(host.CursorRow(), 10);
}

TEST_F(ScreenTest, CursorOffAndOnKeepTheStartUpShape) {
  // Both start as the opposite of what is expected, and each is read right after its call, because
  // the state after Run shows only the last one.
  bool hidden = true, shown = false;
  Run([&] {
    koba::CursorOff();
    hidden = !host.CursorVisible();
    koba::CursorOn();
    shown = host.CursorVisible();
  });
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(shown);
  EXPECT_EQ(host.Screen().CursorStart(), 6);
  EXPECT_EQ(host.Screen().CursorEnd(), 7);
}

// --- the clock text and blanking

TEST_F(ScreenTest, TimeTextHasLeadingZerosAndReadsTheMinute) {
  host.SetStartTime(pc::DateTime{1996, 3, 5, 0, 9, 5, 30, 0});
  std::vector<std::string> texts;
  Run([&] {
    // Zero turns blanking off, so that the 55 minutes without a key cannot darken the screen.
    koba::Settings.BlankTime = 0;
    texts.push_back(koba::TimeText());
    // From 09:05:30 this crosses the hour, which tests the zeros in the minutes and, below, a
    // ClockMinute of 0.
    pc::Delay(55u * 60 * 1000);  // 10:00:30
    texts.push_back(koba::TimeText());
  });
  EXPECT_EQ(texts, (std::vector<std::string>{"09:05", "10:00"}));
  EXPECT_EQ(koba::ClockMinute, 0);
}

struct BlankCase {
  const char* name;
  uint8_t blank_time;
  uint16_t idle_minutes;
  bool blanked;
};

class BlankingTest : public ScreenTest, public ::testing::WithParamInterface<BlankCase> {};

// TimeText is called here for its side effect, the blanking check; its text is dropped. Blanking
// only switches the refresh off, so the cells must still hold "kept".
TEST_P(BlankingTest, TimeTextBlanksOnceTheIdleMinutesReachTheBlankTime) {
  Run([] {
    koba::WriteAt(5, 5, 0x07, "kept");
    // Starts from a lit screen, so that a dark one afterwards can only come from TimeText.
    koba::UnblankScreen();
    koba::Settings.BlankTime = GetParam().blank_time;
    koba::IdleMinutes = GetParam().idle_minutes;
    koba::TimeText();
  });
  EXPECT_EQ(koba::ScreenOn, !GetParam().blanked);
  EXPECT_EQ(host.Screen().RefreshOn(), !GetParam().blanked);
  EXPECT_EQ(host.Text(5, 5, 4), "kept");
}

// The limit itself already blanks: 3 idle minutes of 3 do, 2 do not. A blank time of 0 means
// never, however long the idling.
INSTANTIATE_TEST_SUITE_P(Minutes, BlankingTest,
                         ::testing::Values(BlankCase{"TwoOfThree", 3, 2, false},
                                           BlankCase{"ThreeOfThree", 3, 3, true},
                                           BlankCase{"FourOfThree", 3, 4, true},
                                           BlankCase{"NeverWithZero", 0, 500, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenTest, UnblankShowsTheUnchangedScreenAgain) {
  Run([] {
    koba::Settings.BlankTime = 1;
    koba::UnblankScreen();
    // One idle minute of one reaches the limit, so the TimeText below blanks and the text after it
    // is written with the refresh off.
    koba::IdleMinutes = 1;
    koba::TimeText();
    koba::WriteAt(1, 1, 0x07, "written while dark");
    koba::UnblankScreen();
  });
  EXPECT_TRUE(koba::ScreenOn);
  EXPECT_TRUE(host.Screen().RefreshOn());
  EXPECT_EQ(host.Text(1, 1, 18), "written while dark");
}

}  // namespace
