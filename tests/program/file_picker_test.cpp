// The file picker: the order of the listing, pages and pointer, walking through directories,
// the chosen path, and the start directory on return.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/file_picker.h"
#include "pc/dos.h"
#include "program/screen_fixture.h"
#include "screen/line_input.h"

namespace {

using screentest::ScreenTest;
namespace keys = testhost::keys;

// On 25 rows the frame's top is row 8: the picker window's row r is screen row 8 + r, its
// column c screen column 14 + c.
constexpr int kTop = 8;

// What the picker shows at one moment.
struct Shown {
  std::string dir;                 // row 1
  std::vector<std::string> rows;   // entry rows 2-11: name and type, trailing blanks cut
  std::string below;               // row 12 or the row after the last entry
  bool up_arrow = false;
  int pointer = 0;                 // the pointer's row, 0 when none
  std::string message;             // the last row
};

std::string Trim(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::string Dir(const std::string& name) {
  std::string row = name;
  row.resize(12, ' ');
  return row + " <DIR>";
}

class FilePickerTest : public ScreenTest {
 protected:
  std::vector<Shown> shown;  // before the first key, then after each key
  std::string start_dir, end_dir;
  std::string screen_before;  // the screen the picker covers, filled with letters

  Shown Look() const {
    Shown s;
    s.dir = Trim(host.Text(15, kTop + 1, 51));
    for (int r = 2; r <= 11; ++r) {
      std::string row = Trim(host.Text(19, kTop + r, 18));
      const std::string margin = host.Text(17, kTop + r, 2);  // blank, or the pointer
      if (!row.empty() && (margin == "  " || margin == "\x10\x10")) s.rows.push_back(row);
      if (host.Char(17, kTop + r) == 16 && host.Char(18, kTop + r) == 16) s.pointer = r;
    }
    int below = 2 + static_cast<int>(s.rows.size());
    s.below = Trim(host.Text(15, kTop + (s.rows.size() == 10 ? 12 : below), 28));
    s.up_arrow = host.Char(16, kTop + 2) == 30;
    s.message = Trim(host.RowText(25));
    s.message.erase(0, s.message.find_first_not_of(' '));
    return s;
  }

  // Runs the picker from `dir` (relative to the host's directory) with a script of keys, one
  // every 100 ms, and looks at the picker before the first key and after each one but the
  // last, which ends it.
  void Pick(const std::string& dir, const std::vector<pc::KeyEvent>& script) {
    uint64_t t = 100;
    host.At(t - 50, [this] { shown.push_back(Look()); });
    for (const pc::KeyEvent& key : script) {
      host.PressAt(t, key);
      host.At(t + 50, [this] { shown.push_back(Look()); });
      t += 100;
    }
    Run([&] {
      koba::Settings.SignalKind = 'n';
      ASSERT_EQ(pc::dos::ChDir(host.Path(dir)), 0);
      start_dir = pc::dos::GetDir();
      for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col)
          koba::PutCell(static_cast<uint8_t>(col), static_cast<uint8_t>(row),
                        static_cast<uint8_t>('a' + (row + col) % 26), 0x07);
      screen_before = host.ScreenText();
      koba::PickFile(" Transmit File ");
      end_dir = pc::dos::GetDir();
    });
  }

  void Files(const std::string& dir, const std::vector<std::string>& names) {
    host.MakeDir(dir);
    for (const std::string& name : names) {
      if (name.back() == '/') host.MakeDir(dir + "/" + name);
      else host.WriteFile(dir + "/" + name, "x");
    }
  }
};

// --- the listing's order and form

struct OrderCase {
  const char* name;
  std::vector<std::string> files;  // a trailing slash makes a directory
  std::vector<std::string> rows;
};

class PickerOrderTest : public FilePickerTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(PickerOrderTest, ListsTheDirectoryInTheDesignedOrder) {
  Files("d", GetParam().files);
  Pick("d", {keys::kEsc});
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[0].rows, GetParam().rows);
  EXPECT_EQ(shown[0].pointer, 2);
  EXPECT_EQ(koba::InputLine, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PickerOrderTest,
    ::testing::Values(
        // Directories first in name order; the plain files in the order the swaps leave.
        OrderCase{"DirectoriesFirst",
                  {"A.TXT", "B.TXT", "C.TXT", "DIR1/", "DIR2/"},
                  {Dir(".."), Dir("DIR1"), Dir("DIR2"), "C.TXT", "A.TXT", "B.TXT"}},
        OrderCase{"ByteWiseNames", {"b", "a9", "B", "a10", "_x"},
                  {Dir(".."), "B", "_x", "a10", "a9", "b"}},
        OrderCase{"DotFilesAreHidden", {".profile", ".cache/", "seen.txt"},
                  {Dir(".."), "seen.txt"}},
        OrderCase{"LongNamesCutWithAMark", {"a_rather_long_name.txt", "short/"},
                  {Dir(".."), Dir("short"), "a_rather_lo~"}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- pages and pointer

TEST_F(FilePickerTest, FourteenEntriesMakeTwoPages) {
  std::vector<std::string> names;
  for (int i = 1; i <= 13; ++i) names.push_back("F" + std::string(i < 10 ? "0" : "") + std::to_string(i));
  Files("d", names);
  Pick("d", {keys::kPgUp, keys::kPgDn, keys::kDown, keys::kDown, keys::kDown, keys::kDown,
             keys::kDown, keys::kPgDn, keys::kUp, keys::kPgUp, keys::kUp, keys::kDown, keys::kEnter});
  ASSERT_EQ(shown.size(), 13u);

  const Shown& first = shown[0];
  ASSERT_EQ(first.rows.size(), 10u);
  EXPECT_EQ(first.rows[0], Dir(".."));
  EXPECT_EQ(first.rows[9], "F09");
  EXPECT_EQ(first.below, std::string(" ") + char(31) + " More (PgDn)");
  EXPECT_FALSE(first.up_arrow);

  EXPECT_EQ(shown[1].rows, first.rows) << "PgUp on the first page does nothing";
  EXPECT_EQ(shown[1].pointer, 2);

  const Shown& second = shown[2];
  EXPECT_EQ(second.rows, (std::vector<std::string>{"F10", "F11", "F12", "F13"}));
  EXPECT_TRUE(second.up_arrow);
  EXPECT_EQ(second.below, "") << "no More on the last page";
  EXPECT_EQ(second.pointer, 2);

  EXPECT_EQ(shown[5].pointer, 5) << "three Downs reach the fourth entry";
  EXPECT_EQ(shown[6].pointer, 5) << "Down stops at the page's last entry";
  EXPECT_EQ(shown[8].rows, second.rows) << "PgDn on the last page does nothing";
  EXPECT_EQ(shown[8].pointer, 5);
  EXPECT_EQ(shown[9].pointer, 4);

  EXPECT_EQ(shown[10].rows, first.rows) << "PgUp returns to entries 1 to 10";
  EXPECT_EQ(shown[11].pointer, 2) << "Up stops at the first row";
  EXPECT_EQ(shown[12].pointer, 3);
  EXPECT_EQ(koba::InputLine, start_dir + "/F01");
}

TEST_F(FilePickerTest, ADirectoryOfMoreThan255EntriesListsTheFirst255AndSaysSo) {
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back("N" + std::to_string(1000 + i));
  Files("d", names);
  std::vector<pc::KeyEvent> script(26, keys::kPgDn);
  script.push_back(keys::kEsc);
  Pick("d", script);
  ASSERT_GE(shown.size(), 27u);
  const Shown& last = shown[26];
  EXPECT_EQ(last.rows, (std::vector<std::string>{"N1249", "N1250", "N1251", "N1252", "N1253"}));
  EXPECT_EQ(last.below, " Only 255 of 301 listed");
  EXPECT_EQ(shown[25].rows, last.rows);
}

// --- directories, the result and the way back

TEST_F(FilePickerTest, AFileTwoLevelsDownIsReturnedWithItsFullPath) {
  Files("top", {"one/", "x.txt"});
  Files("top/one", {"two/"});
  Files("top/one/two", {"deep.txt"});
  Pick("top", {keys::kDown, keys::kEnter, keys::kDown, keys::kEnter, keys::kDown, keys::kEnter});
  ASSERT_EQ(shown.size(), 6u);
  EXPECT_EQ(shown[0].rows, (std::vector<std::string>{Dir(".."), Dir("one"), "x.txt"}));
  EXPECT_EQ(shown[2].dir, start_dir + "/one");
  EXPECT_EQ(shown[2].rows, (std::vector<std::string>{Dir(".."), Dir("two")}));
  EXPECT_EQ(shown[2].pointer, 2) << "a new directory starts on its first entry";
  EXPECT_EQ(shown[4].rows, (std::vector<std::string>{Dir(".."), "deep.txt"}));
  EXPECT_EQ(koba::InputLine, start_dir + "/one/two/deep.txt");
  EXPECT_EQ(end_dir, start_dir);
}

TEST_F(FilePickerTest, EscAfterWanderingReturnsNothingAndRestoresDirectoryAndScreen) {
  Files("top", {"one/", "x.txt"});
  Files("top/one", {"two/"});
  Pick("top", {keys::kDown, keys::kEnter, keys::kDown, keys::kEnter, keys::kEnter, keys::kEsc});
  ASSERT_EQ(shown.size(), 6u);
  EXPECT_EQ(shown[5].dir, start_dir + "/one") << "'..' went one level up";
  EXPECT_EQ(koba::InputLine, "");
  EXPECT_EQ(end_dir, start_dir);
  EXPECT_EQ(host.ScreenText(), screen_before) << "the covered area is restored";
}

TEST_F(FilePickerTest, ADirectoryThatCannotBeEnteredLeavesThePickerWhereItWas) {
  Files("d", {"gone/", "kept.txt"});
  host.At(150, [&] { std::filesystem::remove(host.Path("d/gone")); });
  Pick("d", {keys::kDown, keys::kEnter, keys::kDown, keys::kEnter});
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[2].dir, start_dir);
  EXPECT_EQ(shown[2].message, "****   Error :  Directory gone  NOT accessible   ****");
  EXPECT_EQ(shown[3].rows, (std::vector<std::string>{Dir(".."), "kept.txt"})) << "listed again";
  EXPECT_EQ(shown[3].pointer, 3);
  EXPECT_EQ(koba::InputLine, start_dir + "/kept.txt") << "the picker went on after the message";
  EXPECT_EQ(end_dir, start_dir);
}

}  // namespace
