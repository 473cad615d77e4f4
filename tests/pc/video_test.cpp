// Video BIOS functions, text video memory and the BIOS data word 0040:0063.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/test/test_host.h"
#include "pc/console.h"
#include "pc/video.h"

namespace {

using namespace pc;
using testhost::TestHost;

TEST(Video, AdapterWordAndVideoMemoryFollowTheMode) {
  for (uint8_t mode : {3, 2, 7}) {
    TestHost host;
    host.SetStartMode(mode);
    host.Attach();
    EXPECT_EQ(bios::GetMode(), mode);
    EXPECT_EQ(PeekW(0x40, 0x63), mode == 7 ? 0x3B4 : 0x3D4) << int(mode);
    // Row 3, column 5 (0-based 2, 4); both segments reach the same cells.
    PokeW(0xB800, (2 * 80 + 4) * 2, 0x1F41);
    EXPECT_EQ(host.Char(5, 3), 'A');
    EXPECT_EQ(host.Attr(5, 3), 0x1F);
    EXPECT_EQ(PeekW(0xB000, (2 * 80 + 4) * 2), 0x1F41);
    EXPECT_EQ(PeekW(0xB000 + 10, (2 * 80 + 4) * 2 - 160), 0x1F41) << "segment:offset aliasing";
  }
}

TEST(Video, CursorShapeAndPosition) {
  TestHost host;
  host.Attach();
  uint8_t row, col, start, end;
  bios::GetCursor(row, col, start, end);
  EXPECT_TRUE(host.CursorVisible());
  bios::SetCursorShape(0x20, 0);
  EXPECT_FALSE(host.CursorVisible());
  bios::SetCursorShape(start, end);
  EXPECT_TRUE(host.CursorVisible());
  bios::SetCursorPos(24, 79);
  bios::GetCursor(row, col, start, end);
  EXPECT_EQ(row, 24);
  EXPECT_EQ(col, 79);
  EXPECT_EQ(host.CursorRow(), 25);
  EXPECT_EQ(host.CursorCol(), 80);
}

TEST(Video, ReadWriteCellAndScroll) {
  TestHost host;
  host.Attach();
  bios::SetCursorPos(0, 78);
  bios::WriteCell('#', 0x4F, 3);  // runs on into the next row
  EXPECT_EQ(host.Text(79, 1, 2), "##");
  EXPECT_EQ(host.Char(1, 2), '#');
  EXPECT_EQ(host.CursorCol(), 79) << "the cursor stays";
  EXPECT_EQ(bios::ReadCell(), 0x4F23);
  for (int r = 0; r < 5; ++r) {
    bios::SetCursorPos(static_cast<uint8_t>(r), 10);
    bios::WriteCell(static_cast<uint8_t>('a' + r), 0x07, 1);
  }
  bios::ScrollUp(2, 0x70, 0, 10, 4, 10);
  EXPECT_EQ(host.Char(11, 1), 'c');
  EXPECT_EQ(host.Char(11, 3), 'e');
  EXPECT_EQ(host.Attr(11, 5), 0x70);
  EXPECT_EQ(host.Char(11, 5), ' ');
  bios::ScrollDown(1, 0x17, 0, 10, 4, 10);
  EXPECT_EQ(host.Char(11, 1), ' ');
  EXPECT_EQ(host.Char(11, 2), 'c');
  bios::ScrollUp(0, 0x22, 0, 0, 49, 79);  // 0 lines clears; rectangle clipped to the screen
  EXPECT_EQ(host.Attr(80, 25), 0x22);
  EXPECT_EQ(host.Char(11, 2), ' ');
}

// A scroll marks the rows whose contents changed, and only those: rows that receive what they
// already showed stay clean, whatever way the scroll moves them.
TEST(Video, AScrollMarksOnlyTheRowsItChanges) {
  TestHost host;
  host.Attach();
  // Column 5 of rows 0-4: a, a, b, c, c; column 6 stays blank.
  const char column[] = "aabcc";
  for (int r = 0; r < 5; ++r) {
    bios::SetCursorPos(static_cast<uint8_t>(r), 5);
    bios::WriteCell(static_cast<uint8_t>(column[r]), 0x07, 1);
  }
  auto dirty_rows = [] {
    std::string rows;
    for (int r = 0; r < 6; ++r) rows += video().RowDirty(r) ? 'D' : '.';
    return rows;
  };
  video().ClearDirty();
  bios::ScrollUp(1, 0x07, 0, 5, 4, 6);  // a, b, c, c, blank
  EXPECT_EQ(dirty_rows(), ".DD.D.") << "a under a and c under c stay clean; row 5 is below";
  EXPECT_EQ(host.Char(6, 1), 'a');
  EXPECT_EQ(host.Char(6, 4), 'c');
  EXPECT_EQ(host.Char(6, 5), ' ');

  video().ClearDirty();
  bios::ScrollDown(1, 0x07, 0, 5, 4, 6);  // blank, a, b, c, c
  EXPECT_EQ(dirty_rows(), "DDD.D.") << "c under c stays clean";
  EXPECT_EQ(host.Char(6, 1), ' ');
  EXPECT_EQ(host.Char(6, 2), 'a');
  EXPECT_EQ(host.Char(6, 5), 'c');
  video().ClearDirty();
  bios::ScrollUp(0, 0x07, 10, 0, 12, 79);  // clearing blank rows changes nothing
  EXPECT_FALSE(video().AnyDirty());
}

TEST(Video, DirtyMarksAndRefresh) {
  TestHost host;
  host.Attach();
  video().ClearDirty();
  con::Write("x");
  EXPECT_TRUE(video().AnyDirty());
  EXPECT_TRUE(video().RowDirty(0));
  EXPECT_FALSE(video().RowDirty(1));
  video().ClearDirty();
  con::GotoXY(1, 1);
  con::Write("x");
  EXPECT_FALSE(video().AnyDirty()) << "the same cell again changes nothing";
  bios::SetRefresh(false);
  EXPECT_FALSE(video().RefreshOn());
  EXPECT_EQ(host.Char(1, 1), 'x') << "blanking keeps the contents";
  bios::SetRefresh(true);
  EXPECT_TRUE(video().RefreshOn());
}

// A run of words read or written at once is what the words one after another read and write,
// wherever the run lies: within a row, across rows, at an odd address (each word then spans two
// cells), running off the end of video memory, in the BIOS data area, through another segment.
struct WordRunCase {
  const char* name;
  uint16_t segment, offset;
  unsigned count;
};
void PrintTo(const WordRunCase& c, std::ostream* os) { *os << c.name; }

class WordRunTest : public ::testing::TestWithParam<WordRunCase> {};

// Every cell of the screen a different word, so that a word from the wrong place shows.
void FillScreenWithDistinctWords() {
  for (int r = 0; r < kMaxRows; ++r)
    for (int c = 0; c < kColumns; ++c)
      PokeW(0xB800, static_cast<uint16_t>((r * kColumns + c) * 2),
            static_cast<uint16_t>(0x4000 + r * kColumns + c));
}

TEST_P(WordRunTest, ReadsAndWritesAsTheWordsOneByOne) {
  const WordRunCase& c = GetParam();
  auto offset_of = [&](unsigned i) { return static_cast<uint16_t>(c.offset + 2 * i); };
  std::vector<uint16_t> run(c.count), one_by_one(c.count);
  {
    TestHost host;
    host.Attach();
    FillScreenWithDistinctWords();
    PeekWords(c.segment, c.offset, run.data(), c.count);
    for (unsigned i = 0; i < c.count; ++i) one_by_one[i] = PeekW(c.segment, offset_of(i));
    EXPECT_EQ(run, one_by_one);
  }
  std::vector<uint16_t> words(c.count);
  for (unsigned i = 0; i < c.count; ++i) words[i] = static_cast<uint16_t>(0x1F20 + i);
  std::vector<Cell> by_run, by_words;
  std::vector<bool> dirty_by_run, dirty_by_words;
  for (bool at_once : {true, false}) {
    TestHost host;
    host.Attach();
    FillScreenWithDistinctWords();
    PokeW(c.segment, c.offset, 0x1F20);  // the first word is already there: no change
    video().ClearDirty();
    if (at_once) {
      PokeWords(c.segment, c.offset, words.data(), c.count);
    } else {
      for (unsigned i = 0; i < c.count; ++i) PokeW(c.segment, offset_of(i), words[i]);
    }
    auto& cells = at_once ? by_run : by_words;
    auto& dirty = at_once ? dirty_by_run : dirty_by_words;
    for (int r = 0; r < kMaxRows; ++r) {
      for (int col = 0; col < kColumns; ++col) cells.push_back(video().At(col, r));
      dirty.push_back(video().RowDirty(r));
    }
  }
  EXPECT_TRUE(by_run == by_words);
  EXPECT_TRUE(dirty_by_run == dirty_by_words) << "only the rows that changed are marked";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, WordRunTest,
    ::testing::Values(WordRunCase{"WithinARow", 0xB800, 24 * 160 + 2 * 3, 77},
                      WordRunCase{"AWholeRow", 0xB800, 24 * 160, 80},
                      WordRunCase{"AcrossRows", 0xB800, 2 * 160 + 2 * 70, 30},
                      WordRunCase{"MonochromeSegment", 0xB000, 5 * 160, 80},
                      WordRunCase{"ThroughAnotherSegment", 0xB80A, 2 * 160 - 160, 20},
                      WordRunCase{"AtAnOddAddress", 0xB800, 3 * 160 + 1, 10},
                      WordRunCase{"OffTheEndOfVideoMemory", 0xB800, 49 * 160 + 2 * 75, 10},
                      WordRunCase{"TheBiosDataArea", 0x40, 0x60, 4},
                      WordRunCase{"NoWords", 0xB800, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
