// Pop-up windows and the message line: save pages on both access paths, the frame, ShowError's
// layout, tones and pause.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pc/console.h"
#include "pc/keyboard.h"
#include "program/screen_fixture.h"
#include "screen/windows.h"

namespace {

using screentest::ScreenTest;
namespace keys = testhost::keys;
using testhost::ToneRecord;

// --- ShowError

struct LayoutCase {
  const char* name;
  // Number of 't' characters handed to ShowError; 0 gives an empty message, which still gets its
  // frame.
  size_t length;
  // The expected row: cells as characters; the text itself stands for 't'.
  std::string row;
};

// Builds an expected 80-cell row by overwriting blanks. Columns count from 1, so column 36 lands
// at string offset 35. Each part must end by column 80: replace() would otherwise lengthen the
// string, and it could no longer equal a screen row.
std::string Row(const std::vector<std::pair<int, std::string>>& parts) {
  std::string row(80, ' ');
  for (const auto& [col, text] : parts) row.replace(static_cast<size_t>(col - 1), text.size(), text);
  return row;
}

class ShowErrorLayoutTest : public ScreenTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ShowErrorLayoutTest, CentresTheFramedTextOnTheLastRow) {
  std::string text(GetParam().length, 't');
  Run([&] {
    // With 'n' no tones are expected, so this test deals with layout alone.
    koba::Settings.SignalKind = 'n';
    // Parks the cursor at a recognisable place, so the checks below can tell that ShowError puts
    // it back after writing on row 25.
    koba::GotoColRow(30, 10);
    koba::ShowError(text);
  });
  EXPECT_EQ(host.RowText(25), GetParam().row);
  EXPECT_EQ(Attrs(1, 25, 80), Same(0x4F, 80)) << "the whole row in ErrorAttr";
  EXPECT_EQ(host.CursorCol(), 30);
  EXPECT_EQ(host.CursorRow(), 10);
  EXPECT_FALSE(host.CursorVisible());
  // After the call the window is expected to span columns 2 to 79, although the message row itself
  // fills columns 1 to 80.
  EXPECT_EQ(pc::con::WindMinX(), 2);
  EXPECT_EQ(pc::con::WindMaxX(), 79);
}

// The left stars start at column 36 minus half the length, rounded up, but not below 1; the text
// follows six columns later. Length 20 gives 36 - 10 = 26 and text at 32; length 21 gives 36 - 11
// = 25 and text at 31. At 70 the start reaches column 1 and only two of the right stars still fit.
// At 100 the text is cut after 73 characters, in column 79, and one star takes column 80.
INSTANTIATE_TEST_SUITE_P(
    Lengths, ShowErrorLayoutTest,
    ::testing::Values(
        LayoutCase{"Empty", 0, Row({{36, "****"}, {44, "****"}})},
        LayoutCase{"Twenty", 20, Row({{26, "****"}, {32, std::string(20, 't')}, {54, "****"}})},
        LayoutCase{"TwentyOne", 21, Row({{25, "****"}, {31, std::string(21, 't')}, {54, "****"}})},
        LayoutCase{"Seventy", 70, Row({{1, "****"}, {7, std::string(70, 't')}, {79, "**"}})},
        LayoutCase{"Hundred", 100, Row({{1, "****"}, {7, std::string(73, 't')}, {80, "*"}})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenTest, ShowErrorOfALongTextKeepsItReadable) {
  std::string text = "File KOBA.CAL is not a call list: its lines are far too long, and it cannot be read here at all";
  // From 70 characters on, the frame starts in column 1 and the text in column 7; the comparison
  // below relies on that position.
  ASSERT_GT(text.size(), 70u);
  Run([&] {
    koba::Settings.SignalKind = 'n';
    koba::ShowError(text);
  });
  EXPECT_EQ(host.Text(7, 25, 73), text.substr(0, 73));
}

struct ToneCase {
  const char* name;
  char signal_kind;
  // Second argument of ShowError; 'n' silences this one message even when the settings allow
  // signals.
  char flag;
  bool tones;
};

class ShowErrorToneTest : public ScreenTest, public ::testing::WithParamInterface<ToneCase> {};

TEST_P(ShowErrorToneTest, WarnsWithThreeTonesThenPauses) {
  // Both times are taken inside the program, right around the call, so set-up done by Run does not
  // count towards the measured duration.
  uint64_t start = 0, end = 0;
  Run([&] {
    koba::Settings.SignalKind = GetParam().signal_kind;
    koba::Settings.SignalFrequency = 800;
    koba::Settings.DisplayTime = 1000;
    start = host.NowMs();
    koba::ShowError("Printer not ready", GetParam().flag);
    end = host.NowMs();
  });
  // Each record holds frequency, start and duration. With SignalFrequency 800 the middle tone is
  // half of that, 400, and the tones follow each other without a gap, at 0, 50 and 100 ms after
  // the start.
  std::vector<ToneRecord> expected;
  if (GetParam().tones)
    expected = {{800, start, 50}, {400, start + 50, 50}, {800, start + 100, 50}};
  EXPECT_EQ(host.Tones(), expected);
  // The pause begins after the tones rather than overlapping them: 3 * 50 + 1000 = 1150 ms with
  // tones, 1000 ms without.
  EXPECT_EQ(end - start, (GetParam().tones ? 150u : 0u) + 1000u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ShowErrorToneTest,
                         ::testing::Values(ToneCase{"Morse", 'm', 'y', true},
                                           ToneCase{"Bell", 'b', 'y', true},
                                           ToneCase{"Blank", ' ', 'y', true},
                                           ToneCase{"NoSignals", 'n', 'y', false},
                                           ToneCase{"FlagN", 'm', 'n', false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenTest, AKeyEndsTheMessagePauseAndStaysToBeRead) {
  // The key is scheduled before the program runs, so it arrives in the middle of the pause.
  // DisplayTime keeps its preset value here, which must exceed 700 ms for the key to be what ends
  // the wait.
  host.PressAt(700, keys::kEnter);
  uint64_t end = 0;
  bool waiting = false;
  Run([&] {
    koba::Settings.SignalKind = 'n';
    koba::ShowError("Nothing to send");
    end = host.NowMs();
    // Asked straight after ShowError returns: the key that cut the pause short must still be in
    // the buffer for the caller's next read.
    waiting = pc::KeyPressed();
  });
  EXPECT_EQ(end, 700u);
  EXPECT_TRUE(waiting);
}

// --- save pages, on both access paths

struct PathCase {
  const char* name;
  char video_output;
  char cga_snow;
};

class SavePageTest : public ScreenTest, public ::testing::WithParamInterface<PathCase> {
 protected:
  // Call this before drawing or saving anything; the settings are stored first so that they are in
  // place when the text mode is set.
  void UsePath() {
    koba::Settings.VideoOutput = GetParam().video_output;
    koba::Settings.CgaSnow = GetParam().cga_snow;
    koba::SetTextMode();
  }
  // Every cell different in character and attribute.
  static void FillScreen() {
    // The casts wrap modulo 256, for instance 80 * 3 + 25 = 265 is stored as 9. Characters and
    // attributes do repeat on their own; it is the pair that differs from cell to cell, so a
    // misplaced cell is noticed.
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col)
        koba::PutCell(static_cast<uint8_t>(col), static_cast<uint8_t>(row),
                      static_cast<uint8_t>(col * 3 + row), static_cast<uint8_t>(col + row * 7));
  }
  // Copies the screen row by row, top to bottom. The cell at 1-based (col, row) is therefore at
  // index (row - 1) * 80 + col - 1; column 5 of row 11 is at 804.
  std::vector<pc::Cell> Cells() const {
    std::vector<pc::Cell> cells;
    for (int row = 0; row < 25; ++row)
      for (int col = 0; col < 80; ++col) cells.push_back(host.Screen().At(col, row));
    return cells;
  }
};

TEST_P(SavePageTest, TwoRectanglesInOnePageComeBackExactly) {
  std::vector<pc::Cell> before;
  int col_after_save = 0, row_after_save = 0;
  Run([&] {
    UsePath();
    FillScreen();
    before = Cells();
    koba::GotoColRow(33, 12);
    // Both rectangles go into page 2 before either is restored, so the second save must leave the
    // first one's cells in the page untouched.
    koba::SaveArea(2, 1, 1, 80, 10);   // the upper rows
    koba::SaveArea(2, 5, 11, 60, 25);  // a second rectangle below it
    col_after_save = host.CursorCol();
    row_after_save = host.CursorRow();
    // Sets the attribute that the cleared cells take; the comparison below expects a blank with
    // 07h wherever nothing was saved.
    koba::CurrentAttr = 0x07;
    pc::con::ClrScr();
    koba::RestoreArea(2, 1, 1, 80, 10);
    koba::RestoreArea(2, 5, 11, 60, 25);
  });
  std::vector<pc::Cell> after = Cells();
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      // Rows 1 to 10 were saved at full width, rows 11 to 25 only in columns 5 to 60; column 61 of
      // row 11, for example, must stay blank.
      bool saved = row <= 10 || (col >= 5 && col <= 60);
      pc::Cell want = saved ? before[(row - 1) * 80 + col - 1] : pc::Cell{' ', 0x07};
      ASSERT_EQ(after[(row - 1) * 80 + col - 1], want) << "col " << col << " row " << row;
    }
  }
  EXPECT_EQ(col_after_save, 33) << "SaveArea leaves the cursor where it was";
  EXPECT_EQ(row_after_save, 12);
  EXPECT_EQ(pc::con::WindMaxY(), 25) << "RestoreArea leaves the whole screen as window";
}

INSTANTIATE_TEST_SUITE_P(Paths, SavePageTest,
                         ::testing::Values(PathCase{"Direct", 'R', 'n'}, PathCase{"Snow", 'R', 'y'},
                                           PathCase{"Bios", 'B', 'n'}),
                         [](const auto& info) { return std::string(info.param.name); });

// Rectangles at the screen's edges, one cell wide or high, on a 25- and a 50-row screen, on
// each access path: the page holds exactly the rectangle's cells, characters and attributes
// (0 and FFh among them), and restoring them onto a cleared screen brings back those cells alone.
struct RectCase {
  const char* name;
  // Columns and rows count from 1, and both ends belong to the rectangle, so equal left and right
  // mean one column.
  int left, top, right, bottom;
  int rows;  // of the screen
};

struct RectPathCase {
  RectCase rect;
  PathCase path;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RectPathCase; failures then show the case's name instead of its raw bytes.
void PrintTo(const RectPathCase& c, std::ostream* os) { *os << c.rect.name << c.path.name; }

class SaveRectangleTest : public ScreenTest, public ::testing::WithParamInterface<RectPathCase> {};

// The designed cell at (col, row): every cell different, 00h and FFh among them.
pc::Cell Designed(int col, int row) {
  // The offsets make (1, 1) come out as 00h for both bytes. FFh turns up by wrapping or directly:
  // the character at (46, 25) is 138 + 125 - 8 = 255, the attribute at (13, 4) is 13 + 324 - 82 =
  // 255.
  return pc::Cell{static_cast<uint8_t>(col * 3 + row * 5 - 8), static_cast<uint8_t>(col + row * 81 - 82)};
}

TEST_P(SaveRectangleTest, ThePageHoldsTheRectangleAndGivesItBack) {
  const RectCase& r = GetParam().rect;
  const auto u8 = [](int v) { return static_cast<uint8_t>(v); };
  koba::SavePage page;
  // The page is filled with known bytes, different for each plane, so a write outside the
  // rectangle or into the wrong plane shows up. Using sizeof as the element count holds only while
  // the elements are single bytes.
  std::fill(&page.ch[0][0], &page.ch[0][0] + sizeof page.ch, 0x5A);
  std::fill(&page.attr[0][0], &page.attr[0][0] + sizeof page.attr, 0xA5);
  int col_after_save = 0, row_after_save = 0;
  Run([&] {
    koba::Settings.VideoOutput = GetParam().path.video_output;
    koba::Settings.CgaSnow = GetParam().path.cga_snow;
    koba::Settings.VgaMode = r.rows == 50 ? 'y' : 'n';
    koba::SetTextMode();
    for (int row = 1; row <= r.rows; ++row)
      for (int col = 1; col <= 80; ++col) {
        const pc::Cell c = Designed(col, row);
        koba::PutCell(u8(col), u8(row), c.ch, c.attr);
      }
    koba::GotoColRow(7, 3);
    koba::SaveArea(page, u8(r.left), u8(r.top), u8(r.right), u8(r.bottom));
    col_after_save = host.CursorCol();
    row_after_save = host.CursorRow();
    koba::CurrentAttr = 0x07;
    // The window is opened to all rows of this case before clearing, so that on the 50-row screen
    // the lower half is blanked too.
    pc::con::Window(1, 1, 80, r.rows);
    pc::con::ClrScr();
    koba::RestoreArea(page, u8(r.left), u8(r.top), u8(r.right), u8(r.bottom));
  });
  // The loop reads the screen down to r.rows, so a wrong screen height has to stop the test here.
  ASSERT_EQ(host.Screen().Rows(), r.rows);
  // Runs over all 50 rows of the page even for a 25-row screen: page rows 26 to 50 must still hold
  // the fill bytes. Only the screen comparison stops at r.rows.
  for (int row = 1; row <= 50; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const bool inside = col >= r.left && col <= r.right && row >= r.top && row <= r.bottom;
      const pc::Cell saved = inside ? Designed(col, row) : pc::Cell{0x5A, 0xA5};
      ASSERT_EQ(page.ch[row - 1][col - 1], saved.ch) << "col " << col << " row " << row;
      ASSERT_EQ(page.attr[row - 1][col - 1], saved.attr) << "col " << col << " row " << row;
      if (row > r.rows) continue;
      const pc::Cell shown = inside ? Designed(col, row) : pc::Cell{' ', 0x07};
      ASSERT_EQ(host.Screen().At(col - 1, row - 1), shown) << "col " << col << " row " << row;
    }
  }
  EXPECT_EQ(col_after_save, 7) << "SaveArea leaves the cursor where it was";
  EXPECT_EQ(row_after_save, 3);
}

// Crosses each rectangle with each access path: 9 rectangles on 3 paths give 27 cases.
std::vector<RectPathCase> RectPathCases() {
  const RectCase rects[] = {
      {"WholeScreen", 1, 1, 80, 25, 25},       {"TopLeftCell", 1, 1, 1, 1, 25},
      {"BottomRightCell", 80, 25, 80, 25, 25}, {"RightColumn", 80, 1, 80, 25, 25},
      {"BottomRow", 1, 25, 80, 25, 25},        {"Inner", 5, 8, 75, 13, 25},
      {"WholeScreen50", 1, 1, 80, 50, 50},     {"BottomRightCell50", 80, 50, 80, 50, 50},
      {"LastRows50", 2, 48, 79, 50, 50},
  };
  const PathCase paths[] = {{"Direct", 'R', 'n'}, {"Snow", 'R', 'y'}, {"Bios", 'B', 'n'}};
  std::vector<RectPathCase> cases;
  for (const RectCase& r : rects)
    for (const PathCase& p : paths) cases.push_back({r, p});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Rectangles, SaveRectangleTest, ::testing::ValuesIn(RectPathCases()),
                         [](const auto& info) {
                           // Both names are needed, since a rectangle occurs once per path and
                           // test names within a suite must be unique, as in TopLeftCellDirect.
                           return std::string(info.param.rect.name) + info.param.path.name;
                         });

// A separator row taken from an unchecked KOBA.INI can lie outside the pages: such cells are
// skipped, and the neighbouring planes (page 4's last attribute row lies just before page 5's
// first character row, page 5's attribute plane just after its character plane) keep theirs.
TEST_F(ScreenTest, CellsBeyondThePagesAreNotSaved) {
  koba::SavePage page4_before{}, page5_before{};
  Run([&] {
    // SaveArea counts pages from 1 but the array from 0, so pages 4 and 5 are elements 3 and 4.
    for (koba::SavePage* page : {&koba::SavePages[3], &koba::SavePages[4]}) {
      std::fill(&page->ch[0][0], &page->ch[0][0] + sizeof page->ch, 0x5A);
      std::fill(&page->attr[0][0], &page->attr[0][0] + sizeof page->attr, 0xA5);
    }
    page4_before = koba::SavePages[3];
    page5_before = koba::SavePages[4];
    // Rows 0 and 51 are the nearest ones outside the page's rows 1 to 50. Unchecked, they would
    // become row indexes -1 and 50, reaching into the planes before and after.
    koba::SaveArea(5, 2, 0, 79, 0);
    koba::SaveArea(5, 2, 51, 79, 51);
    koba::RestoreArea(5, 2, 0, 79, 0);
    koba::RestoreArea(5, 2, 51, 79, 51);
  });
  EXPECT_EQ(0, std::memcmp(&koba::SavePages[3], &page4_before, sizeof page4_before));
  EXPECT_EQ(0, std::memcmp(&koba::SavePages[4], &page5_before, sizeof page5_before));
}

// --- the frame

TEST_F(ScreenTest, TextInAFrameStaysInsideIt) {
  Run([] {
    koba::WriteAt(1, 1, 0x07, std::string(80, '.'));
    koba::CurrentAttr = 0x1F;
    // The interior is columns 4 to 76 and rows 2 to 24, so 73 * 23 = 1679 cells. The 3000 letters
    // written below overfill it, which forces the text past the last interior line.
    koba::DrawFrame(3, 1, 77, 25);
    std::string text;
    for (int i = 0; i < 3000; ++i) text += static_cast<char>('a' + i % 26);
    koba::WriteText(text);
  });
  // The border bytes are the double-line box characters of code page 437: C9h and BBh above, C8h
  // and BCh below, CDh across and BAh down.
  EXPECT_EQ(host.Text(3, 1, 1), "\xC9");
  EXPECT_EQ(host.Text(4, 1, 73), std::string(73, '\xCD'));
  EXPECT_EQ(host.Text(77, 1, 1), "\xBB");
  EXPECT_EQ(host.Text(3, 25, 1), "\xC8");
  EXPECT_EQ(host.Text(4, 25, 73), std::string(73, '\xCD'));
  EXPECT_EQ(host.Text(77, 25, 1), "\xBC");
  for (int row = 2; row <= 24; ++row) {
    EXPECT_EQ(host.Text(3, row, 1), "\xBA") << row;
    EXPECT_EQ(host.Text(77, row, 1), "\xBA") << row;
    std::string inside = host.Text(4, row, 73);
    // Blanks are allowed because the last line may be only partly filled; a border or dot
    // character inside would mean that text or frame had moved.
    EXPECT_EQ(inside.find_first_not_of(" abcdefghijklmnopqrstuvwxyz"), std::string::npos) << row;
  }
  EXPECT_EQ(host.Text(1, 1, 2), "..") << "outside the frame nothing changes";
  EXPECT_EQ(host.Text(78, 1, 3), "...");
  EXPECT_EQ(Attrs(3, 1, 75), Same(0x1F, 75));
}

TEST_F(ScreenTest, DrawFrameShowsTheCursorAtTheInteriorsTopLeft) {
  Run([] {
    koba::CursorOff();
    koba::Settings.VideoOutput = 'B';
    koba::SetTextMode();
    koba::CurrentAttr = 0x1F;
    koba::DrawFrame(5, 10, 75, 15);
  });
  // One cell in from the frame's corner (5, 10), which gives (6, 11).
  EXPECT_EQ(host.CursorCol(), 6);
  EXPECT_EQ(host.CursorRow(), 11);
  EXPECT_TRUE(host.CursorVisible());
  EXPECT_EQ(host.Text(5, 10, 1), "\xC9");
  EXPECT_EQ(host.Text(75, 15, 1), "\xBC");
}

TEST_F(ScreenTest, PauseOrKeyWaitsItsTimeAndHidesTheCursor) {
  uint64_t end = 0;
  Run([&] {
    koba::PauseOrKey(250);
    end = host.NowMs();
  });
  // No key is sent, so the full 250 ms must pass; the host's clock is expected to start at 0.
  EXPECT_EQ(end, 250u);
  EXPECT_FALSE(host.CursorVisible());
}

}  // namespace
