// The colour screen: the items in their own colours with their numbers, the choice, the two
// numbers of an item and what they make of its attribute.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "config/colour_screen.h"
#include "config/settings.h"
#include "program/screen_fixture.h"
#include "screen/line_input.h"
#include "screen/video.h"

namespace {

using koba::Settings;

// Runs the colour screen with scripted keys and checks the attributes it leaves in the global
// Settings, what it draws and what it restores. Keys are queued before the run starts, or timed
// when the screen has to be looked at first. An entry is an item's letter, a background and a
// foreground number, and q ends the screen. Each script must end with q, since ColourScreen
// returns only then.
class ColourTest : public screentest::ScreenTest {
 protected:
  void Colours(const std::string& typed, const std::function<void()>& before = [] {}) {
    host.Type(typed);
    Run([&] {
      before();
      koba::ColourScreen();
    });
  }
};

struct ColourCase {
  const char* name;
  std::string typed;  // ends with q
  // A function and not a value, because Settings must be read after the screen has run, while the
  // table is built before.
  std::function<bool()> check;
};
void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class ColourCaseTest : public ColourTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ColourCaseTest, SetsTheAttributes) {
  // Fills the screen's key queue and runs it to the end, so the check below sees the final
  // attributes.
  Colours(GetParam().typed);
  EXPECT_TRUE(GetParam().check()) << "receive " << Settings.ReceiveAttr << " transmit "
                                  << Settings.TransmitAttr << " border " << Settings.BorderAttr
                                  << " error " << Settings.ErrorAttr;
  EXPECT_TRUE(koba::ColoursChanged);
}

// The attribute is background * 16 + foreground: 1 and 14 give 30, 9 and 0 give 0x90, where bit 7
// is set. Refused input repeats the same question, so "d16", 2, 7 ends as 0x27. The length is
// limited as well as the value: "00004" would be a valid 4 but has five characters, and the 4
// typed after it counts.
INSTANTIATE_TEST_SUITE_P(
    Entries, ColourCaseTest,
    ::testing::Values(
        ColourCase{"BlueAndYellow", "a1\r14\rq", [] { return Settings.ReceiveAttr == 30; }},
        // Return twice takes the numbers kept from the item before.
        ColourCase{"NextItemKeepsTheNumbers", "a1\r14\rb\r\rq",
                   [] { return Settings.ReceiveAttr == 30 && Settings.TransmitAttr == 30; }},
        ColourCase{"FreshVisitStartsAtZeroAndFifteen", "c\r\rq",
                   [] { return Settings.BorderAttr == 15; }},
        ColourCase{"BackgroundSixteenAskedAgain", "d16\r2\r7\rq",
                   [] { return Settings.ErrorAttr == 0x27; }},
        ColourCase{"FiveCharactersAskedAgain", "d00004\r4\r1\rq",
                   [] { return Settings.ErrorAttr == 0x41; }},
        ColourCase{"BackgroundNineSetsTheBlinkBit", "e9\r0\rq",
                   [] { return Settings.Status1Attr == 0x90 && (Settings.Status1Attr & 0x80); }},
        // Return at the choice repeats the last item's questions.
        ColourCase{"ReturnAsksTheLastItemAgain", "d1\r2\r\r3\r4\rq",
                   [] { return Settings.ErrorAttr == 0x34; }},
        ColourCase{"ReturnBeforeAnyChoiceOnlyRedraws", "\r\rq",
                   [] { return Settings.ReceiveAttr == 0x70 && Settings.TransmitAttr == 0x1F; }},
        ColourCase{"CapitalChoice", "I7\r4\rq", [] { return Settings.BlinkAttr == 0x74; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ColourTest, QAtOnceSetsColoursChangedAndRestoresTheScreen) {
  // Rows are numbered from 1, so index 0 stays unused.
  std::vector<std::string> before(26);
  Colours("q", [&] {
    // Cleared to show that leaving with q sets the flag even when no colour was changed.
    koba::ColoursChanged = false;
    koba::WriteAt(1, 10, 0x07, "what was there");
    koba::GotoColRow(7, 9);
    // Taken last, after the text and the cursor are in place, as the picture that must come back.
    for (int r = 1; r <= 25; ++r) before[r] = host.RowText(r);
  });
  EXPECT_TRUE(koba::ColoursChanged);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(host.RowText(r), before[r]) << "row " << r;
  EXPECT_EQ(host.CursorCol(), 7);
  EXPECT_EQ(host.CursorRow(), 9);
}

TEST_F(ColourTest, ItemsAreDrawnInTheirColoursWithTheirNumbers) {
  std::vector<std::string> rows(26);
  uint8_t receive_attr = 0, stop_attr = 0;
  // Looks at the screen at 100 ms, while it waits for a key. The q must come later, at 200 ms,
  // because it takes the screen away again.
  host.At(100, [&] {
    for (int r = 1; r <= 25; ++r) rows[r] = host.RowText(r);
    receive_attr = host.Attr(19, 4);
    stop_attr = host.Attr(40, 24);
  });
  host.TypeAt(200, "q");
  Run([] {
    Settings.ErrorAttr = 0x4F;
    Settings.Status1Attr = 0x70;
    koba::ColourScreen();
  });
  // The strings count from 0 and the screen from 1: index 18 is column 19, where the attribute was
  // read too.
  EXPECT_EQ(rows[4].substr(18, 20), "(A) Receive Screen :");
  EXPECT_EQ(rows[10].substr(43, 6), "4  15 ") << "4Fh: background 4, foreground 15";
  EXPECT_EQ(rows[12].substr(43, 6), "7  0  ") << "70h: background 7, foreground 0";
  EXPECT_EQ(rows[20].substr(18, 21), "(I) Blinking Effects:");
  const std::string header = "                 Values of Colors       Bg  Fg";
  EXPECT_EQ(rows[2].substr(2, header.size()), header);
  EXPECT_EQ(rows[12].substr(2, 15), "Only foreground");
  EXPECT_EQ(rows[20].substr(2, 10), "15 = White");
  EXPECT_EQ(rows[24].substr(39, 18), "   Stop with  Q   ");
  EXPECT_NE(rows[24].find("Wich one would you change "), std::string::npos);
  EXPECT_EQ(receive_attr, 0x70);
  EXPECT_EQ(stop_attr, 0xF4);
}

TEST_F(ColourTest, InFiftyRowsTheQuestionMovesDownAndStopStaysOnRow24) {
  std::string row24, row49;
  host.At(100, [&] {
    row24 = host.RowText(24);
    row49 = host.RowText(49);
  });
  host.TypeAt(200, "q");
  Run([] {
    Settings.VgaMode = 'y';
    // The 50-row mode must be in force before the colour screen is drawn, as the question's row
    // follows from the number of rows: 24 of 25, 49 of 50.
    koba::SetTextMode();
    koba::ColourScreen();
  });
  EXPECT_NE(row49.find("Wich one would you change "), std::string::npos) << row49;
  EXPECT_NE(row24.find("   Stop with  Q   "), std::string::npos);
  // Row 24 is checked for the absence of the question too, so it has moved and is not drawn twice.
  EXPECT_EQ(row24.find("Wich one"), std::string::npos);
}

}  // namespace
