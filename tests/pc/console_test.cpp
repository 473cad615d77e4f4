// The console layer's teletype rules, window and text-mode set-up.
#include <gtest/gtest.h>

#include "host/test/test_host.h"
#include "pc/console.h"
#include "pc/video.h"

namespace {

using namespace pc;

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.Attach();
    con::TextMode(con::kCO80);
    // TextMode puts TextAttr back to the start-up attribute, so the fixture's 0x1E has to be set
    // after it.
    con::TextAttr = 0x1E;
  }
  testhost::TestHost host;
};

TEST_F(ConsoleTest, WrapsPastTheWindowsRightEdgeAndScrollsAtItsBottom) {
  con::Window(11, 5, 15, 7);  // 5 wide, 3 high
  // The window holds 15 letters. Writing o into its last cell already scrolls, as in
  // LastCellScrolls below, so p lands in column 1 of row 3 and the cursor rests at (2,3).
  con::Write("abcdefghijklmnop");
  // Three lines of five were written, then the fourth scrolled the window up by one.
  EXPECT_EQ(host.Text(11, 5, 5), "fghij");
  EXPECT_EQ(host.Text(11, 6, 5), "klmno");
  EXPECT_EQ(host.Text(11, 7, 5), "p    ");
  // Column 12 is the cell just right of p, which no letter reached, so its attribute comes from
  // the scroll's fill.
  EXPECT_EQ(host.Attr(12, 7), 0x1E) << "the new line is blank in TextAttr";
  EXPECT_EQ(host.Text(10, 5, 1), " ") << "nothing outside the window moves";
  EXPECT_EQ(con::WhereX(), 2);
  EXPECT_EQ(con::WhereY(), 3);
}

TEST_F(ConsoleTest, ScrollLeavesTheRestOfTheScreenAlone) {
  // Put counts column and row from 0, while Char, Text and Attr count from 1: this cell is read
  // back as Char(10, 5).
  video().Put(9, 4, Cell{'L', 0x07});   // left of the window, on its first row
  video().Put(15, 5, Cell{'R', 0x07});  // right of it
  con::Window(11, 5, 15, 6);
  // The five digits fill the first row and wrap to the second, which is the last. Both line feeds
  // therefore scroll, and the first one already pushes the digits out.
  con::Write("12345\r\n\n");
  EXPECT_EQ(host.Char(10, 5), 'L');
  EXPECT_EQ(host.Char(16, 6), 'R');
  EXPECT_EQ(host.Text(11, 5, 5), "     ");  // "12345" scrolled out
}

struct ControlCase {
  const char* name;
  int x, y;          // cursor before, relative to a window at (11,5)-(20,8)
  const char* text;
  int want_x, want_y;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }

class ControlCodes : public ::testing::TestWithParam<ControlCase> {};

// This suite does not derive from ConsoleTest, so the body sets up its own host and text mode.
TEST_P(ControlCodes, MoveTheCursorWithinTheWindowsEdges) {
  const ControlCase& c = GetParam();
  testhost::TestHost host;
  host.Attach();
  con::TextMode(con::kCO80);
  con::Window(11, 5, 20, 8);
  // GotoXY counts from the window's corner: (6,2) here is screen column 16, row 6.
  con::GotoXY(c.x, c.y);
  con::Write(c.text);
  EXPECT_EQ(con::WhereX(), c.want_x);
  EXPECT_EQ(con::WhereY(), c.want_y);
}

// The window is 10 wide and 4 high, so x = 10 is the last column and y = 4 the last row. The names
// become part of the test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Console, ControlCodes,
    ::testing::Values(ControlCase{"CrGoesToTheLeftEdge", 6, 2, "\r", 1, 2},
                      ControlCase{"LfKeepsTheColumn", 6, 2, "\n", 6, 3},
                      ControlCase{"LfAtTheBottomScrolls", 6, 4, "\n", 6, 4},
                      ControlCase{"BsMovesLeft", 6, 2, "\b", 5, 2},
                      ControlCase{"BsStopsAtTheLeftEdge", 1, 2, "\b\b", 1, 2},
                      ControlCase{"LastColumnWraps", 10, 1, "x", 1, 2},
                      ControlCase{"LastCellScrolls", 10, 4, "x", 1, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleTest, OutputOutsideTheWindowStillWrapsAtItsEdges) {
  con::Window(11, 5, 20, 8);
  // SetCursorPos takes the row first, then the column, both from 0, and can leave the window,
  // which GotoXY refuses to do.
  bios::SetCursorPos(1, 0);  // row 2, column 1: above and left of the window
  con::Write("ab");
  EXPECT_EQ(host.Text(1, 2, 2), "ab");
  EXPECT_EQ(host.CursorCol(), 3);
  // Right of the window: the next character wraps to the window's left edge, one line down.
  bios::SetCursorPos(1, 30);
  con::Write("c");
  EXPECT_EQ(host.Char(31, 2), 'c');
  EXPECT_EQ(host.CursorCol(), 11);
  EXPECT_EQ(host.CursorRow(), 3);
  // Below the window a line feed scrolls the window and lands on its last line.
  video().Put(10, 4, Cell{'w', 0x07});  // (11,5): window's first cell
  video().Put(10, 5, Cell{'v', 0x07});  // (11,6)
  bios::SetCursorPos(20, 40);
  // The cursor is on screen row 21, below the window's last row 8. The line feed brings it up to
  // row 8 but keeps its column, 40 from 0 and so 41 from 1.
  con::Write("\n");
  EXPECT_EQ(host.Char(11, 5), 'v');
  EXPECT_EQ(host.CursorRow(), 8);
  EXPECT_EQ(host.CursorCol(), 41);
}

TEST_F(ConsoleTest, BellSoundsAShortToneAndShowsNothing) {
  con::Write("a\ab");
  EXPECT_EQ(host.Text(1, 1, 3), "ab ");
  ASSERT_EQ(host.Tones().size(), 1u);
  // The record reads 800 Hz, started at 0 ms, lasting 100 ms. The tone is over by the time Write
  // returns.
  EXPECT_EQ(host.Tones()[0], (testhost::ToneRecord{800, 0, 100}));
  EXPECT_EQ(host.ToneNow(), 0u);
}

TEST_F(ConsoleTest, OtherControlCodesAreShownAsCharacters) {
  // The explicit length keeps the string at four characters. Each takes one cell: the tab does not
  // jump and the form feed clears nothing.
  con::Write(std::string("\x01\x1b\t\x0c", 4));
  EXPECT_EQ(host.Text(1, 1, 4), std::string("\x01\x1b\t\x0c", 4));
}

TEST_F(ConsoleTest, ClrScrAndClrEolUseTheWindowAndTextAttr) {
  con::Write("xxxxxxxxxxxxxxxxxxxx");
  con::Window(3, 1, 6, 2);
  con::TextAttr = 0x47;
  con::GotoXY(2, 1);
  // Window column 2 is screen column 4, so columns 4 to 6 are blanked. Column 3, left of the
  // cursor, and columns 7 and 8, outside the window, keep their x.
  con::ClrEol();
  EXPECT_EQ(host.Text(1, 1, 8), "xxx   xx");
  EXPECT_EQ(host.Attr(4, 1), 0x47);
  EXPECT_EQ(host.Attr(3, 1), 0x1E);
  con::ClrScr();
  EXPECT_EQ(host.Text(1, 1, 8), "xx    xx");
  // Nothing was written on row 2, so only its attribute can show that ClrScr reached the window's
  // last row.
  EXPECT_EQ(host.Attr(6, 2), 0x47);
  EXPECT_EQ(host.CursorCol(), 3);
  EXPECT_EQ(host.CursorRow(), 1);
}

TEST_F(ConsoleTest, GotoXYOutsideTheWindowIsIgnored) {
  con::Window(11, 5, 20, 8);
  con::GotoXY(3, 2);
  // The window is 10 by 4, so this call and the next are each one past an edge. The whole call is
  // dropped: the valid x = 1 of the second one is not taken over either.
  con::GotoXY(11, 1);
  con::GotoXY(1, 5);
  EXPECT_EQ(con::WhereX(), 3);
  EXPECT_EQ(con::WhereY(), 2);
  EXPECT_EQ(host.CursorCol(), 13);
  EXPECT_EQ(host.CursorRow(), 6);
}

TEST(TextMode, Font8x8GivesFiftyRowsOnColourOnly) {
  struct Case {
    uint8_t start;
    uint16_t mode;
    int rows;
    // The mode LastMode must report afterwards. For kMono the font flag is dropped, so both the
    // row count and the reported mode are those of plain kMono.
    uint16_t last;
  } cases[] = {
      {3, con::kCO80 | con::kFont8x8, 50, con::kCO80 | con::kFont8x8},
      {3, con::kCO80, 25, con::kCO80},
      {7, con::kMono | con::kFont8x8, 25, con::kMono},
      {2, con::kBW80 | con::kFont8x8, 50, con::kBW80 | con::kFont8x8},
  };
  for (const auto& c : cases) {
    testhost::TestHost host;
    host.SetStartMode(c.start);
    host.Attach();
    // Before the first TextMode call, LastMode gives the mode the host started in.
    EXPECT_EQ(con::LastMode(), c.start);
    // The text, the small window and the odd attribute are leftovers that TextMode has to undo.
    con::Write("junk");
    con::Window(2, 2, 5, 5);
    con::TextAttr = 0x9F;
    con::TextMode(c.mode);
    EXPECT_EQ(con::ScreenRows(), c.rows) << c.mode;
    EXPECT_EQ(con::LastMode(), c.last);
    EXPECT_EQ(con::WindMaxY(), c.rows);
    EXPECT_EQ(con::WindMinX(), 1);
    EXPECT_EQ(con::WindMaxX(), 80);
    EXPECT_EQ(con::TextAttr, 0x07) << "the attribute found at start-up";
    EXPECT_EQ(host.Text(1, 1, 4), "    ");
  }
}

}  // namespace
