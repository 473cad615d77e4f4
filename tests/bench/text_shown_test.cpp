#include "bench/text_shown.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace bench {
namespace {

// Received text as the controller sends it: the marker of the other station's text, lines
// ended by CR (each shown with a blank row after it).
const std::string kText = std::string("\x02") + "CQ DE K\r\rCQ TNX\r\rGL\r\r";
size_t At(const std::string& what) { return kText.find(what); }

// What a presenter writes, at a moment, with how much of the text had been sent by then.
struct Write {
  uint64_t at;
  size_t fed;
  const char* bytes;
};

struct Case {
  const char* name;
  std::vector<Write> writes;
  std::vector<std::pair<size_t, uint64_t>> shown_at;  // a character of kText and when it showed
};

class TextShownTest : public testing::TestWithParam<Case> {};

TEST_P(TextShownTest, WhenEachCharacterIsOnTheScreen) {
  const Case& c = GetParam();
  TerminalScreen screen;
  TextShown shown(kText);
  for (const Write& w : c.writes) {
    screen.Feed(w.bytes, std::strlen(w.bytes));
    shown.Look(screen, w.at, w.fed);
  }
  for (const auto& [index, at] : c.shown_at) EXPECT_EQ(shown.ShownAt(index), at) << index;
}

const Case kCases[] = {
    // The second line goes where the screen shows "CQ" already: only " TNX" is written.
    {"ALetterAlreadyThereIsNotWritten",
     {{500, 0, "\x1b[7;1HCQ"},
      {1000, At("\r"), "\x1b[5;1HCQ DE K"},
      {2000, At("GL"), "\x1b[7;3H TNX"},
      {3000, kText.size(), "\x1b[9;1HGL"}},
     {{At("CQ DE"), 1000}, {At("K\r"), 1000}, {At("CQ TNX"), 2000}, {At("X"), 2000}, {At("GL"), 3000}}},
    // The line under way, shown in part, scrolls up by two rows and is drawn again whole.
    {"ARowDrawnAgainAfterAScroll",
     {{1000, At(" DE"), "\x1b[10;1HCQ"},
      {2000, kText.size(),
       "\x1b[1;10r\x1b[10;1H\n\n\x1b[1;25r\x1b[8;1HCQ DE K\x1b[10;1HCQ TNX\x1b[12;1HGL"}},
     {{At("Q"), 1000}, {At("DE"), 2000}, {At("K\r"), 2000}, {At("TNX"), 2000}, {At("GL"), 2000}}},
    // What the screen shows before it was sent is not the text, and a line out of order is not
    // the next one.
    {"NeverBeforeItWasSentNorOutOfOrder",
     {{500, 0, "\x1b[3;1HCQ DE K"},
      {1000, At("CQ TNX"), "\x1b[5;1HCQ DE K"},
      {2000, kText.size(), "\x1b[7;1HGL"},
      {3000, kText.size(), "\x1b[7;1HCQ TNX\x1b[9;1HGL"}},
     {{At("CQ DE"), 1000}, {At("CQ TNX"), 3000}, {At("GL"), 3000}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, TextShownTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace bench
