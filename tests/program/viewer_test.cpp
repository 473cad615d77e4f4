// The file viewer and its find, on KOBA.LOG through the disk logbook command (Alt-L): pages,
// lines, line ends, the end of the file, Home, and the find with Alt-A and Esc.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "files/receive_file.h"
#include "files/viewer.h"
#include "host/test/keys.h"
#include "program/core_fixture.h"

namespace {

using coretest::CoreRun;
using testhost::RunResult;
namespace keys = testhost::keys;

constexpr uint64_t kOpen = 12000;  // Alt-L
const std::string kHelpLine =
    "File-Viewer PageDown=Next page    \x19=Next Line    HOME=Start of file  ALT-E=End";

// A run with DiskLog "ON" that opens the logbook viewer on the given KOBA.LOG and keeps
// screens at the times asked for.
struct ViewRun : CoreRun {
  std::map<uint64_t, std::vector<std::string>> shots;

  explicit ViewRun(const std::string* log, bool open_logbook = true) {
    if (log) host.WriteFile("KOBA.LOG", *log);
    host.At(coretest::kSetUpEndMs, [] { koba::Settings.DiskLog = "ON"; });
    if (open_logbook) host.PressAt(kOpen, keys::Alt('l'));
  }
  // A key at ms and the screen a second later.
  void KeyThenShot(uint64_t ms, pc::KeyEvent key) {
    host.PressAt(ms, key);
    Shot(ms + 1000);
  }
  void Shot(uint64_t ms) {
    host.At(ms, [this, ms] {
      std::vector<std::string>& rows = shots[ms];
      for (int r = 1; r <= host.Rows(); ++r) rows.push_back(host.RowText(r));
    });
  }
  // Row r of the screen kept at ms: the text area's columns 2 to 79, trailing blanks cut.
  std::string Area(uint64_t ms, int r) const {
    std::string text = shots.at(ms).at(r - 1).substr(1, 78);
    return text.erase(text.find_last_not_of(' ') + 1);
  }
  std::string Row(uint64_t ms, int r) const { return shots.at(ms).at(r - 1); }
  std::string EndLine() const { return "End of the file: " + host.Path("KOBA.LOG"); }
  RunResult Until(uint64_t ms) {
    host.StopAt(ms);
    return Go();
  }
};

std::string Lines(int count, const std::string& end, int first = 1) {
  std::string text;
  for (int i = first; i < first + count; ++i) text += "LINE " + std::to_string(i) + end;
  return text;
}

bool ShowsMainScreen(const ViewRun& run, uint64_t ms) {
  return run.Row(ms, 25).find("F1=Help") != std::string::npos;
}

class TenLinesTest : public ::testing::TestWithParam<const char*> {};

// CR LF and LF alone both end lines.
TEST_P(TenLinesTest, OnePageWithTheEndThenHomeStartsAgainAndPageDownCloses) {
  const std::string log = Lines(10, GetParam());
  ViewRun run(&log);
  run.Shot(13000);
  run.KeyThenShot(14000, keys::kHome);
  run.KeyThenShot(16000, keys::kPgDn);
  RunResult r = run.Until(18000);
  ASSERT_EQ(r.end, RunResult::End::kStopped) << r.Describe();

  for (uint64_t at : {13000, 15000}) {
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(run.Area(at, i + 1), "LINE " + std::to_string(i)) << at;
    EXPECT_EQ(run.Area(at, 12), run.EndLine()) << at;
    EXPECT_EQ(run.Area(at, 13), "") << at;
    EXPECT_EQ(run.Area(at, 24), kHelpLine) << at;
  }
  EXPECT_FALSE(koba::ViewerOpen);
  EXPECT_TRUE(ShowsMainScreen(run, 17000));
  EXPECT_EQ(run.Area(17000, 2), "") << "the screen from before the viewer";
}

INSTANTIATE_TEST_SUITE_P(LineEnds, TenLinesTest, ::testing::Values("\r\n", "\n"),
                         [](const auto& info) { return info.index == 0 ? "CrLf" : "LfOnly"; });

TEST(Viewer, HundredLinesGivePagesOf22AndDownAddsTheNextLine) {
  const std::string log = Lines(100, "\r\n");
  ViewRun run(&log);
  run.Shot(13000);
  run.KeyThenShot(14000, keys::kDown);
  run.KeyThenShot(16000, keys::kPgDn);
  run.KeyThenShot(18000, keys::Char('Q'));  // PgDn's code as an ordinary key
  RunResult r = run.Until(20000);
  ASSERT_EQ(r.end, RunResult::End::kStopped) << r.Describe();

  auto page = [&](uint64_t at, int first) {
    for (int row = 2; row <= 23; ++row)
      EXPECT_EQ(run.Area(at, row), "LINE " + std::to_string(first + row - 2)) << at << " row " << row;
  };
  page(13000, 1);
  page(15000, 2);  // scrolled up by line 23
  page(17000, 24);
  page(19000, 46);
  EXPECT_TRUE(koba::ViewerOpen);
}

// Lines near the longest a page shows (255 characters, CRs left out): each line as the rows of
// the area show it, 78 characters a row, and the line after it on the next row.
struct LongLineCase {
  const char* name;
  std::string log;
  std::string line;  // what the first line shows
};

void PrintTo(const LongLineCase& c, std::ostream* os) { *os << c.name; }

std::string Letters(size_t n) {
  std::string text;
  for (size_t i = 0; i < n; ++i) text += static_cast<char>('A' + i % 26);
  return text;
}

// Every tenth character a CR: 300 bytes hold 270 characters.
std::string WithCrs(size_t n) {
  std::string text;
  for (size_t i = 0; i < n; ++i) text += i % 10 == 9 ? '\r' : static_cast<char>('a' + i % 9);
  return text;
}

std::string WithoutCrs(std::string text) {
  std::erase(text, '\r');
  return text;
}

class LongLineTest : public ::testing::TestWithParam<LongLineCase> {};

TEST_P(LongLineTest, ShowsTheLineWithoutCrsAndCutAt255) {
  ViewRun run(&GetParam().log);
  run.Shot(13000);
  run.Until(14000);
  const std::string& line = GetParam().line;
  std::string shown;
  const int rows = static_cast<int>((line.size() + 77) / 78);
  for (int row = 2; row < 2 + rows; ++row) shown += run.Area(13000, row);
  EXPECT_EQ(shown, line);
  EXPECT_EQ(run.Area(13000, 2 + rows), "NEXT");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LongLineTest,
    ::testing::Values(
        LongLineCase{"Of254", Letters(254) + "\nNEXT\n", Letters(254)},
        LongLineCase{"Of255", Letters(255) + "\nNEXT\n", Letters(255)},
        LongLineCase{"Of255ThenCrLf", Letters(255) + "\r\nNEXT\n", Letters(255)},
        LongLineCase{"Of256", Letters(256) + "\nNEXT\n", Letters(255)},
        LongLineCase{"CrsWithin", WithCrs(250) + "\nNEXT\n", WithoutCrs(WithCrs(250))},
        LongLineCase{"CrsBeyond", WithCrs(300) + "\nNEXT\n", WithoutCrs(WithCrs(300)).substr(0, 255)},
        LongLineCase{"CrsUpTo255", WithCrs(283) + "\nNEXT\n", WithoutCrs(WithCrs(283))},
        LongLineCase{"CrFirst", "\r\r" + Letters(255) + "\r\nNEXT\n", Letters(255)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Viewer, CrOnlyFileIsOneLineCutAt255) {
  const std::string log = Lines(50, "\r");  // "LINE 1\rLINE 2\r..." without a line feed
  ViewRun run(&log);
  run.Shot(13000);
  run.Until(14000);
  std::string shown;
  for (int row = 2; row <= 5; ++row) shown += run.Row(13000, row).substr(1, 78);
  std::string expected = Lines(50, "");
  EXPECT_EQ(shown.substr(0, 255), expected.substr(0, 255));
  EXPECT_EQ(shown.substr(255), std::string(4 * 78 - 255, ' '));
  EXPECT_EQ(run.Area(13000, 6), run.EndLine());
}

// A line of 20 MB: the page shows its first 255 characters and goes on with the next line;
// its rest is skipped a block at a time, and a key that comes meanwhile is taken at once.
class TwentyMegabyteLineTest : public ::testing::TestWithParam<bool> {};

TEST_P(TwentyMegabyteLineTest, IsCutAt255AndEscIsTakenWhileItsRestIsSkipped) {
  const bool esc = GetParam();
  constexpr uint64_t kLength = 20u << 20;
  const std::string log = std::string(kLength, 'x') + "\r\nLINE 2\r\n";
  ViewRun run(&log);
  if (esc) run.host.PressAt(kOpen, keys::kEsc);  // waiting as the viewer begins to read
  run.Shot(13000);
  run.Until(14000);
  if (esc) {
    EXPECT_TRUE(ShowsMainScreen(run, 13000));
    EXPECT_FALSE(koba::ViewerOpen);
    EXPECT_LT(run.host.BytesRead(), 1u << 20) << "the whole line was read before the key";
  } else {
    EXPECT_EQ(run.Area(13000, 2) + run.Area(13000, 3) + run.Area(13000, 4) + run.Area(13000, 5),
              std::string(255, 'x'));
    EXPECT_EQ(run.Area(13000, 6), "LINE 2");
    EXPECT_EQ(run.Area(13000, 7), run.EndLine());
  }
}

INSTANTIATE_TEST_SUITE_P(Viewer, TwentyMegabyteLineTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "EscWaiting" : "NoKey";
                         });

// The find reads the long line again from the start; Esc that waits meanwhile ends the find
// and the viewer before the rest of the line is read.
TEST(Viewer, EscDuringTheFindsSkippingOfALongLineLeaves) {
  const std::string log = std::string(20u << 20, 'x') + "\r\nLINE 2\r\n";
  ViewRun run(&log);
  uint64_t before = 0;
  run.host.At(13900, [&] { before = run.host.BytesRead(); });
  run.host.PressAt(14000, keys::Alt('f'));
  run.host.TypeAt(14100, "line\r");
  run.host.PressAt(14100, keys::kEsc);  // right behind the search text
  run.Shot(16000);
  run.Until(17000);
  EXPECT_FALSE(koba::ViewerOpen);
  EXPECT_TRUE(ShowsMainScreen(run, 16000));
  EXPECT_LT(run.host.BytesRead() - before, 1u << 20) << "the whole line was read before the key";
}

// A BEL neither sounds nor a backspace moves the cursor: like every byte, they show.
TEST(Viewer, ControlBytesShowAsTheirCharacters) {
  const std::string log = "A\x07" "B\x08" "C\r\n";
  ViewRun run(&log);
  run.Shot(13000);
  run.Until(14000);
  EXPECT_EQ(run.Area(13000, 2), "A\x07" "B\x08" "C");
  EXPECT_EQ(run.Area(13000, 3), run.EndLine());
  for (const auto& tone : run.host.Tones()) EXPECT_LT(tone.start_ms, kOpen) << tone.hz;
}

// A row filled to the edge makes no empty row of its own, and a line that would scroll the
// page's first rows away unseen opens the next page.
TEST(Viewer, LongLinesKeepEveryRowOfThePageInView) {
  std::string log = std::string(78, 'A') + "\r\n" + Lines(19, "\r\n", 2) + std::string(200, 'B') + "\r\n";
  ViewRun run(&log);
  run.Shot(13000);
  run.KeyThenShot(14000, keys::kPgDn);
  run.Until(16000);
  EXPECT_EQ(run.Area(13000, 2), std::string(78, 'A'));
  EXPECT_EQ(run.Area(13000, 3), "LINE 2");
  EXPECT_EQ(run.Area(13000, 21), "LINE 20");
  EXPECT_EQ(run.Area(13000, 22), "");
  EXPECT_EQ(run.Area(15000, 2) + run.Area(15000, 3) + run.Area(15000, 4), std::string(200, 'B'));
  EXPECT_EQ(run.Area(15000, 5), run.EndLine());
}

TEST(Viewer, FullPageLeavesTheEndMessageToTheNext) {
  const std::string log = Lines(22, "\r\n");
  ViewRun run(&log);
  run.Shot(13000);
  run.KeyThenShot(14000, keys::kPgDn);
  run.Until(16000);
  EXPECT_EQ(run.Area(13000, 2), "LINE 1");
  EXPECT_EQ(run.Area(13000, 23), "LINE 22");
  EXPECT_EQ(run.Area(15000, 2), run.EndLine());
  EXPECT_TRUE(koba::ViewerAtEnd);
}

TEST(Viewer, MissingLogbookIsNotFound) {
  ViewRun run(nullptr);
  int& told = run.messages["Error: File: KOBA.LOG NOT FOUND !!"];
  run.Until(15000);
  EXPECT_EQ(told, 1);
  EXPECT_FALSE(koba::ViewerOpen);
}

// Home after the file has gone: the message, and the viewer is left with the main screen, so
// that the keys that follow go to the main loop (X to the controller), not to an unseen viewer.
TEST(Viewer, HomeWithoutTheFileLeavesTheViewer) {
  const std::string log = Lines(30, "\r\n");
  ViewRun run(&log);
  run.host.At(13000, [&] { std::filesystem::remove(run.host.Path("KOBA.LOG")); });
  run.host.PressAt(14000, keys::kHome);
  int& told = run.messages["Error: File: " + run.host.Path("KOBA.LOG") + " NOT FOUND !!"];
  run.host.At(18500, [&] { run.host.WriteFile("KOBA.LOG", Lines(5, "\r\n", 7)); });
  run.KeyThenShot(19000, keys::Char('X'));
  RunResult r = run.Until(21000);
  ASSERT_EQ(r.end, RunResult::End::kStopped) << r.Describe();
  EXPECT_EQ(told, 1);
  EXPECT_FALSE(koba::ViewerOpen);
  EXPECT_TRUE(ShowsMainScreen(run, 20000));
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(run.Row(20000, row).find("LINE "), std::string::npos) << "no file shown, row " << row;
  EXPECT_EQ(run.SentTextFrom(19000, true), "X");
}

// Alt-V closes an open receive file first, then views the file chosen in the picker; there
// Alt-F finds nothing, as it is no logbook.
TEST(Viewer, FileModeViewsThePickedFileWithoutFind) {
  ViewRun run(nullptr, false);
  run.host.WriteFile("A.TXT", "one qso\r\ntwo qso\r\n");
  run.host.PressAt(kOpen - 1000, keys::Alt('f'));
  run.host.TypeAt(kOpen - 900, "RX.TXT\r");
  int& closed = run.messages["Receive file is closed!!"];
  run.host.PressAt(kOpen, keys::Alt('v'));
  run.host.PressAt(kOpen + 500, keys::kDown);  // past ".."
  run.host.PressAt(kOpen + 600, keys::kEnter);
  run.Shot(14000);
  run.KeyThenShot(15000, keys::Alt('f'));
  run.KeyThenShot(17000, keys::Alt('e'));
  RunResult r = run.Until(19000);
  ASSERT_EQ(r.end, RunResult::End::kStopped) << r.Describe();
  for (uint64_t at : {14000, 16000}) {
    EXPECT_EQ(run.Area(at, 2), "one qso") << at;
    EXPECT_EQ(run.Area(at, 3), "two qso") << at;
    EXPECT_EQ(run.Area(at, 4), "End of the file: " + run.host.Path("A.TXT")) << at;
    EXPECT_EQ(run.Area(at, 24), kHelpLine) << at;
  }
  for (int row = 1; row <= 25; ++row)
    EXPECT_EQ(run.Row(16000, row).find("Seek for"), std::string::npos) << row;
  EXPECT_TRUE(ShowsMainScreen(run, 18000));
  EXPECT_TRUE(run.host.ReadFile("RX.TXT").has_value());
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(koba::ReceiveFileIsOpen);
}

const std::string kLog =
    "DL1AB     P  03.02.1996  09:05...09:41  NICE QSO\r\n"
    "DK2XY     P  03.02.1996  10:00...10:20  \r\n"
    "PA3ABC    P  03.02.1996  11:00...11:30  short qso\r\n"
    "G4XYZ     A  04.02.1996  12:00...12:05  \r\n"
    "F5AAA     P  04.02.1996  13:00...13:05  Qso\ttab\r\n"
    "ON4BB     P  05.02.1996  14:00...14:05  qSo\r\n";

// Find with "qso": every line holding it in any case, in capitals and without tab expansion,
// one at a time; Alt-A lists the rest at once.
TEST(ViewerFind, ListsMatchesOneByOneThenAllWithAltA) {
  ViewRun run(&kLog);
  run.host.PressAt(13000, keys::Alt('f'));
  run.host.TypeAt(13100, "qso\r");
  run.Shot(14000);
  run.KeyThenShot(15000, keys::kSpace);
  run.KeyThenShot(17000, keys::Alt('a'));
  run.KeyThenShot(19000, keys::kPgDn);
  RunResult r = run.Until(21000);
  ASSERT_EQ(r.end, RunResult::End::kStopped) << r.Describe();

  EXPECT_EQ(run.Area(14000, 2), "DL1AB     P  03.02.1996  09:05...09:41  NICE QSO");
  EXPECT_EQ(run.Area(14000, 3), "") << "waits for a key after each match";
  EXPECT_EQ(run.Row(14000, 25).substr(37, 11), " Alt-A=All ");
  EXPECT_EQ(run.Area(14000, 24), "") << "the help line is blanked";

  EXPECT_EQ(run.Area(16000, 3), "PA3ABC    P  03.02.1996  11:00...11:30  SHORT QSO");
  EXPECT_EQ(run.Area(16000, 4), "");

  EXPECT_EQ(run.Area(18000, 4), "F5AAA     P  04.02.1996  13:00...13:05  QSO\tTAB");
  EXPECT_EQ(run.Area(18000, 5), "ON4BB     P  05.02.1996  14:00...14:05  QSO");
  EXPECT_EQ(run.Area(18000, 6), run.EndLine());
  EXPECT_EQ(run.Row(18000, 25).substr(37, 11), " ALT-F=Find");

  EXPECT_TRUE(ShowsMainScreen(run, 20000)) << "PgDn after the find's end closes the viewer";
  EXPECT_FALSE(koba::ViewerOpen);
}

// More matches after Alt-A than the area holds: it shows the last of them as if each had
// scrolled through it, a wrapped one included.
TEST(ViewerFind, AllMatchesEndWithTheLastRowsOfTheList) {
  std::string log;
  for (int i = 1; i <= 39; ++i) log += "QSO " + std::to_string(i) + "\r\nOTHER\r\n";
  const std::string last = "QSO " + std::string(96, 'X');
  log += last + "\r\n";
  ViewRun run(&log);
  run.host.PressAt(13000, keys::Alt('f'));
  run.host.TypeAt(13100, "qso\r");
  run.KeyThenShot(14000, keys::Alt('a'));
  RunResult r = run.Until(16000);
  ASSERT_EQ(r.end, RunResult::End::kStopped) << r.Describe();
  for (int row = 2; row <= 20; ++row)
    EXPECT_EQ(run.Area(15000, row), "QSO " + std::to_string(row + 19)) << "row " << row;
  EXPECT_EQ(run.Area(15000, 21), last.substr(0, 78));
  EXPECT_EQ(run.Area(15000, 22), last.substr(78));
  EXPECT_EQ(run.Area(15000, 23), run.EndLine());
}

// Home after a find, which marked the bottom row: the first page again, framed as when the
// viewer opened (the top and bottom rows, columns 1 and 80), without the find's mark.
TEST(ViewerFind, HomeAfterTheFindShowsTheFirstPageFramedAsAtTheOpening) {
  ViewRun run(&kLog);
  run.Shot(12500);
  run.host.PressAt(13000, keys::Alt('f'));
  run.host.TypeAt(13100, "qso\r");
  run.host.PressAt(14000, keys::Alt('a'));
  run.Shot(15000);
  run.KeyThenShot(16000, keys::kHome);
  RunResult r = run.Until(18000);
  ASSERT_EQ(r.end, RunResult::End::kStopped) << r.Describe();
  ASSERT_EQ(run.Row(15000, 25).substr(37, 11), " ALT-F=Find");

  EXPECT_EQ(run.Row(12500, 25).find("Logbook from disk   Alt-F=Find   Esc=Exit"), 17u);
  EXPECT_EQ(run.Row(17000, 1), run.Row(12500, 1));
  EXPECT_EQ(run.Row(17000, 25), run.Row(12500, 25));
  for (int row = 2; row <= 24; ++row) {
    EXPECT_EQ(run.Row(17000, row).front(), run.Row(12500, row).front()) << "row " << row;
    EXPECT_EQ(run.Row(17000, row).back(), run.Row(12500, row).back()) << "row " << row;
  }
  EXPECT_EQ(run.Area(17000, 2), "DL1AB     P  03.02.1996  09:05...09:41  NICE QSO");
  EXPECT_EQ(run.Area(17000, 6), "F5AAA     P  04.02.1996  13:00...13:05  Qso     tab");
  EXPECT_EQ(run.Area(17000, 7), "ON4BB     P  05.02.1996  14:00...14:05  qSo");
  EXPECT_EQ(run.Area(17000, 8), run.EndLine());
  EXPECT_EQ(run.Area(17000, 24), kHelpLine);
  EXPECT_TRUE(koba::ViewerOpen);
}

TEST(ViewerFind, EscWhileItWaitsClosesTheViewer) {
  ViewRun run(&kLog);
  run.host.PressAt(13000, keys::Alt('f'));
  run.host.TypeAt(13100, "qso\r");
  run.KeyThenShot(15000, keys::kEsc);
  RunResult r = run.Until(17000);
  ASSERT_EQ(r.end, RunResult::End::kStopped) << r.Describe();
  EXPECT_FALSE(koba::ViewerOpen);
  EXPECT_TRUE(ShowsMainScreen(run, 16000));
}

}  // namespace
