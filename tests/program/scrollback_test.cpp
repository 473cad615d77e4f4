// The scrollback buffer: allocation and its fall-back sizes, storing with deletes and soft
// breaks, the viewer's moves and messages, saving through the receive file, and Alt-Y.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "config/settings.h"
#include "files/receive_file.h"
#include "files/scrollback.h"
#include "host/test/keys.h"
#include "program/core_fixture.h"
#include "program/files_fixture.h"
#include "screen/line_input.h"
#include "screen/status_line.h"
#include "screen/text_windows.h"
#include "screen/video.h"

namespace {

using filestest::FilesTest;
using testhost::RunResult;
namespace keys = testhost::keys;

class ScrollbackTest : public FilesTest {
 protected:
  // Runs the viewer on the keys queued; the rows of the screen are taken look_ms after the start.
  std::vector<std::string> ViewAndLook(uint64_t look_ms) {
    std::vector<std::string> rows;
    host.At(host.NowMs() + look_ms, [&] {
      for (int r = 1; r <= host.Rows(); ++r) rows.push_back(host.RowText(r));
    });
    koba::ScrollbackView();
    return rows;
  }
  // A text-area row of such a look, columns 2 to 79.
  static std::string Area(const std::vector<std::string>& rows, int row) {
    return rows.at(static_cast<size_t>(row - 1)).substr(1, 78);
  }
};

// --- allocation

TEST_F(ScrollbackTest, AllocationFallsBackToWhatMemoryAllows) {
  struct Case {
    uint32_t arena_bytes;
    uint16_t wanted, size;
  } cases[] = {
      {640 * 1024, 65535, 65535},
      {20000, 32768, 19984},  // 1250 paragraphs free: the largest block but one paragraph
      {3000, 32768, 2976},    // 187 free: a lowered size below 4096 is still taken
      {3000, 4000, 0},                        // refused below 4096: disabled
      {0, 32768, 0},                          // no memory at all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arena_bytes);
    testhost::TestHost h;
    h.Config().conventional_memory = c.arena_bytes;
    h.Run([&] {
      koba::Settings.ScrollbackSize = c.wanted;
      koba::ScrollbackAlloc();
      EXPECT_EQ(koba::Settings.ScrollbackSize, c.size);
      EXPECT_EQ(koba::Count, 0);
      // Alt-Y starts from the lowered size.
      koba::ScrollbackFree();
      koba::ScrollbackAlloc();
      EXPECT_EQ(koba::Settings.ScrollbackSize, c.size);
      EXPECT_EQ(koba::Scrollback.Segment != 0, c.arena_bytes >= 16) << "one paragraph at least";
      koba::ScrollbackFree();
    });
  }
}

TEST_F(ScrollbackTest, ADisabledOrEmptyBufferStoresNothingAndAltBReturnsAtOnce) {
  for (uint16_t size : {0, 4096}) {
    SCOPED_TRACE(size);
    RunOnLayout([&] {
      if (size == 0) Store("HELLO\r\n");
      EXPECT_EQ(koba::Count, 0);
      koba::GotoColRow(7, 20);
      std::string before = host.ScreenText();
      uint64_t at = host.NowMs();
      koba::ScrollbackView();
      EXPECT_EQ(host.ScreenText(), before);
      EXPECT_EQ(host.NowMs(), at);
    }, size);
  }
}

// --- storing

TEST_F(ScrollbackTest, DeletesTakeBackTheNewestByte) {
  const std::string nul(1, '\0');
  struct Case {
    const char* what;
    uint16_t size;
    std::string received;
    uint16_t head, count;
    std::string block;  // the block from position 1 on; '.' where any byte may lie
  } cases[] = {
      {"a backspace in an empty buffer is a byte", 100, "\b", 1, 1, "\b"},
      {"delete in an empty buffer too", 100, "\x7F" "A", 1, 2, "\x7F" "A"},
      {"a backspace removes the fifth of five", 100, "ABCDE\b", 1, 4, "ABCD"},
      {"delete alike", 100, "ABCDE\x7F\x7F" "X", 1, 4, "ABCX"},
      {"codes below 4 are ignored", 100, std::string("A\0\x01\x03" "B", 5), 1, 2, "AB"},
      // Full (F and G went to positions 1 and 2, C is the oldest): the newest byte goes, the
      // oldest stays where it was; the next byte fills the place.
      {"full buffer, backspace", 5, "ABCDEFG\b", 3, 4, "F.CDE"},
      {"full buffer, backspace and a byte", 5, "ABCDEFG\bX", 3, 5, "FXCDE"},
      {"full buffer, two deletes and two bytes", 5, "ABCDEFG\x7F\x7FXY", 3, 5, "XYCDE"},
      // A backspace right after the 78th character of a line erases that character.
      {"a backspace after a soft break", 300, std::string(78, 'a') + "\bZ", 1, 79,
       std::string(77, 'a') + "Z" + nul},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunOnLayout([&] {
      Store(c.received);
      EXPECT_EQ(koba::Scrollback.Head, c.head);
      EXPECT_EQ(koba::Count, c.count);
      std::string block = Block().substr(0, c.block.size());
      for (size_t i = 0; i < c.block.size(); ++i)
        if (c.block[i] == '.') block[i] = '.';
      EXPECT_EQ(testhost::Visible(block), testhost::Visible(c.block));
    }, c.size);
  }
}

TEST_F(ScrollbackTest, ALongLineGetsASoftBreakAfterEvery78Bytes) {
  const std::string line = std::string(100, 'x') + std::string(100, 'y');
  std::vector<std::string> screen;
  RunOnLayout([&] {
    Store(line);
    EXPECT_EQ(koba::Count, 202);
    const std::string block = Block();
    EXPECT_EQ(block[78], '\0') << "position 79";
    EXPECT_EQ(block[157], '\0') << "position 158";
    Store("\r\n");
    host.PressAt(host.NowMs() + 100, keys::kEsc);
    screen = ViewAndLook(50);
  });
  const uint8_t b = koba::SeparatorRow;
  EXPECT_EQ(Area(screen, b - 4), Padded(line.substr(0, 78)));
  EXPECT_EQ(Area(screen, b - 3), Padded(line.substr(78, 78)));
  EXPECT_EQ(Area(screen, b - 2), Padded(line.substr(156, 44)));
  EXPECT_EQ(Area(screen, b - 1), Padded("")) << "the buffer ends with CR LF: an empty bottom row";
}

// --- the viewer

TEST_F(ScrollbackTest, OpensOnTheNewestLinesAndLeavesAsItFoundTheScreen) {
  for (pc::KeyEvent leave : {keys::kEsc, keys::Alt('e'), keys::Ctrl('r')}) {
    SCOPED_TRACE(int(leave.scan));
    std::string before;
    std::vector<std::string> inside;
    RunOnLayout([&] {
      for (int i = 1; i <= 30; ++i) Store("LINE " + std::to_string(i) + "\tEND\r\n");
      Store("LAST");
      koba::DrawStatusLine();
      koba::GotoColRow(9, 20);
      before = host.ScreenText();
      host.PressAt(host.NowMs() + 100, leave);
      inside = ViewAndLook(50);
    });
    ASSERT_FALSE(inside.empty());
    EXPECT_EQ(inside[0],
              "   Scrollback buffer:  ALT-E=END  \x18\x19 =LINES   PUp/PDown= PAGES   ALT-F=SAVE     ");
    const int b = koba::SeparatorRow;
    EXPECT_EQ(Area(inside, b - 1), Padded("LAST"));
    EXPECT_EQ(Area(inside, b - 2), Padded("LINE 30 END"));
    EXPECT_EQ(Area(inside, 2), Padded("LINE " + std::to_string(30 - (b - 4)) + " END"));
    EXPECT_EQ(host.ScreenText(), before);
    EXPECT_EQ(host.CursorCol(), 9);
    EXPECT_EQ(host.CursorRow(), 20);
    EXPECT_TRUE(host.CursorVisible());
    EXPECT_EQ(koba::TopRow, 1);
    EXPECT_EQ(koba::LastRow, 25);
  }
}

// Down right after opening reports the bottom; Up at the first line the top: each with its
// signal, on row 1, leaving the text area as it was. Esc typed during a message closes.
TEST_F(ScrollbackTest, TopAndBottomMessagesWithTheirSignals) {
  std::string text_area_before, bottom_row1, top_row1, text_area_after, row1_closed;
  std::vector<testhost::ToneRecord> tones;
  RunOnLayout([&] {
    koba::Settings.SignalKind = 'm';
    Store("ONE\r\nTWO\r\nTHREE");
    const uint64_t t = host.NowMs();
    host.At(t + 50, [&] {
      text_area_before = host.ScreenText();
      text_area_before.erase(0, text_area_before.find('\n'));
    });
    host.PressAt(t + 100, keys::kDown);
    host.At(t + 1000, [&] { bottom_row1 = host.RowText(1); });
    host.PressAt(t + 5000, keys::kUp);
    host.At(t + 5500, [&] { top_row1 = host.RowText(1); });
    host.At(t + 9000, [&] {
      text_area_after = host.ScreenText();
      text_area_after.erase(0, text_area_after.find('\n'));
    });
    host.PressAt(t + 9100, keys::kUp);  // the top message again, ended by Esc
    host.PressAt(t + 9500, keys::kEsc);
    host.At(t + 9510, [&] { row1_closed = host.RowText(1); });
    koba::ScrollbackView();
    tones = host.Tones();
  });
  EXPECT_NE(bottom_row1.find("****  Bottom of the Scrollback buffer!  ****"), std::string::npos)
      << bottom_row1;
  EXPECT_NE(top_row1.find("****  Top of Scrollback buffer!  ****"), std::string::npos) << top_row1;
  EXPECT_EQ(text_area_after, text_area_before);
  EXPECT_EQ(row1_closed.find("****"), std::string::npos) << "Esc during the message closed the viewer";
  EXPECT_EQ(row1_closed.find("Scrollback"), std::string::npos);
  // SPPP, then S, then S: dash dot dot dot, dash, dash.
  std::vector<uint64_t> lengths;
  for (const auto& tone : tones) lengths.push_back(tone.length_ms);
  EXPECT_EQ(lengths, (std::vector<uint64_t>{150, 50, 50, 50, 150, 150}));
}

// Up, Down, PgUp and PgDn in any mix over random text (long lines, tabs, empty lines,
// deletes, a wrapped buffer): every screen shows consecutive lines of the buffer, a line move
// shifts them by one, a page move shows the lines right next to the screen's, and a move past
// either end only gives its message.
TEST_F(ScrollbackTest, AnyMixOfMovesNeverShowsALineTwiceNorSkipsOne) {
  constexpr int kMoves = 60;
  constexpr uint64_t kKeyGap = 200;
  enum Move { kLineUp, kLineDown, kPageUp, kPageDown };
  const pc::KeyEvent move_keys[] = {keys::kUp, keys::kDown, keys::kPgUp, keys::kPgDn};
  for (unsigned seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const uint16_t sizes[] = {300, 1000, 4096};
    const uint16_t size = sizes[pick(3)];
    std::string text;
    for (const int length = 20 + pick(3000); static_cast<int>(text.size()) < length;) {
      switch (pick(12)) {
        case 0: text += "\r\n"; break;
        case 1: text += "\r\n\r\n"; break;
        case 2: text += '\t'; break;
        case 3: text += std::string(static_cast<size_t>(60 + pick(200)), static_cast<char>('a' + pick(26))); break;
        case 4: text += '\b'; break;
        default: text += "W" + std::to_string(text.size()) + ' '; break;
      }
    }
    std::vector<Move> moves;
    for (int k = 0; k < kMoves; ++k) moves.push_back(static_cast<Move>(pick(4)));

    std::vector<std::string> lines;  // the buffer's lines as the rows show them
    std::vector<std::vector<std::string>> screens;  // the text area after each move
    std::vector<bool> signalled;                    // a message came with the move
    int rows = 0;
    RunOnLayout([&] {
      koba::Settings.DisplayTime = 10;
      koba::Settings.SignalKind = 'b';  // every signal is one tone
      Store(text);
      const std::string stored = Kept(text, size);
      ASSERT_EQ(koba::Count, stored.size());
      std::string line;
      for (size_t i = 0; i <= stored.size(); ++i) {
        const char c = i < stored.size() ? stored[i] : '\0';
        if (c != '\0' && c != '\n' && c != '\r') {
          line += c;
          continue;
        }
        lines.push_back(koba::ExpandTabs(line).substr(0, 78));
        line.clear();
        if (c == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n') ++i;
      }
      rows = koba::SeparatorRow - 2;
      const uint64_t t = host.NowMs();
      for (int k = 0; k <= kMoves; ++k) {
        const uint64_t at = t + kKeyGap * (k + 1);
        if (k < kMoves) host.PressAt(at, move_keys[moves[static_cast<size_t>(k)]]);
        host.At(at - 10, [&, at] {
          std::vector<std::string> screen;
          for (int r = 2; r <= rows + 1; ++r) screen.push_back(AreaRow(r));
          screens.push_back(screen);
          bool tone = false;
          for (const auto& tr : host.Tones()) tone |= tr.start_ms + kKeyGap >= at && tr.start_ms < at;
          signalled.push_back(tone);
        });
      }
      host.PressAt(t + kKeyGap * (kMoves + 1) + 50, keys::kEsc);
      koba::ScrollbackView();
    }, size);
    ASSERT_EQ(screens.size(), static_cast<size_t>(kMoves + 1));

    // Which line each row shows (-1: none), moved as the keys ask.
    const int m = static_cast<int>(lines.size());
    std::vector<int> shown(static_cast<size_t>(rows), -1);
    auto fill_up = [&](int bottom_line) {
      std::fill(shown.begin(), shown.end(), -1);
      for (int r = rows - 1, i = bottom_line; r >= 0 && i >= 0; --r, --i) shown[static_cast<size_t>(r)] = i;
    };
    auto fill_down = [&](int top_line) {
      std::fill(shown.begin(), shown.end(), -1);
      for (int r = 0, i = top_line; r < rows && i < m; ++r, ++i) shown[static_cast<size_t>(r)] = i;
    };
    auto first = [&] { return *std::find_if(shown.begin(), shown.end(), [](int i) { return i >= 0; }); };
    auto last = [&] { return *std::find_if(shown.rbegin(), shown.rend(), [](int i) { return i >= 0; }); };
    fill_up(m - 1);
    for (int k = 0; k <= kMoves; ++k) {
      bool message = false;
      if (k > 0) {
        const Move move = moves[static_cast<size_t>(k - 1)];
        const bool up = move == kLineUp || move == kPageUp;
        if (up ? first() == 0 : last() == m - 1) {
          message = true;  // the screen stays
        } else if (move == kLineUp) {
          shown.insert(shown.begin(), first() - 1);
          shown.pop_back();
        } else if (move == kLineDown) {
          shown.push_back(last() + 1);
          shown.erase(shown.begin());
        } else if (move == kPageUp) {
          fill_up(first() - 1);
          message = first() == 0;
        } else {
          fill_down(last() + 1);
          message = last() == m - 1;
        }
      }
      SCOPED_TRACE("after move " + std::to_string(k));
      EXPECT_EQ(signalled[static_cast<size_t>(k)], message);
      for (int r = 0; r < rows; ++r) {
        const int i = shown[static_cast<size_t>(r)];
        ASSERT_EQ(screens[static_cast<size_t>(k)][static_cast<size_t>(r)],
                  Padded(i < 0 ? "" : lines[static_cast<size_t>(i)]))
            << "row " << r + 2 << " should show line " << i << " of " << m;
      }
    }
  }
}

// --- saving

TEST_F(ScrollbackTest, AltFSavesExactlyTheBytesReceived) {
  const std::string received = "CQ DE DL1ABC\r\n" + std::string(200, 'x') + "\r\nK";
  RunOnLayout([&] {
    Store(received);
    host.Press(keys::Alt('f'));
    host.Type("Saved.Txt\r");
    host.PressAt(host.NowMs() + 20000, keys::kEsc);
    koba::ScrollbackView();
  });
  EXPECT_EQ(host.ReadFile("Saved.Txt"), received) << "no soft breaks in the file";
  EXPECT_TRUE(messages.count("Please wait"));
  EXPECT_TRUE(messages.count("Receive file is closed!!"));
  EXPECT_FALSE(koba::ReceiveFileIsOpen);
  EXPECT_EQ(host.PosixFs().OpenCount(), 0);
}

TEST_F(ScrollbackTest, AltFWithAFileOpenOnlyClosesIt) {
  RunOnLayout([&] {
    host.Type("RX\r");
    koba::OpenReceiveFile();
    Store("NOT SAVED\r\n");
    messages.clear();
    host.Press(keys::Alt('f'));
    host.PressAt(host.NowMs() + 20000, keys::kEsc);
    koba::ScrollbackView();
  });
  EXPECT_EQ(host.ReadFile("RX"), "");
  EXPECT_TRUE(messages.count("Receive file is closed!!"));
  EXPECT_FALSE(messages.count("Please wait"));
  EXPECT_FALSE(koba::ReceiveFileIsOpen);
}

TEST_F(ScrollbackTest, AltFWithReturnAtThePromptWritesNothing) {
  RunOnLayout([&] {
    Store("NOT SAVED\r\n");
    host.Press(keys::Alt('f'));
    host.Type("\r");
    host.PressAt(host.NowMs() + 20000, keys::kEsc);
    koba::ScrollbackView();
  });
  EXPECT_TRUE(messages.count("Please wait"));
  EXPECT_FALSE(messages.count("Receive file is closed!!"));
  EXPECT_EQ(host.PosixFs().OpenCount(), 0);
}

// --- in the program: the status line's count, Alt-Y, Alt-B

TEST(ScrollbackRun, AltYEmptiesTheBufferAndAltBThenDoesNothing) {
  coretest::CoreRun run;
  run.peer.status = [](uint64_t) { return coretest::kConnectedTraf; };
  run.peer.SendAt(12000, "\x02HELLO\r");
  std::string count_before, count_after, row1_after;
  run.host.At(14000, [&] { count_before = run.host.Text(57, 25, 24); });
  run.host.PressAt(14100, keys::Alt('y'));
  run.host.At(17000, [&] { count_after = run.host.Text(57, 25, 24); });
  run.host.PressAt(17100, keys::Alt('b'));
  run.host.At(17500, [&] { row1_after = run.host.RowText(1); });
  run.host.StopAt(18000);
  run.Go();
  EXPECT_EQ(count_before, "    SB. buffer 7        ");  // HELLO, CR and the LF after it
  EXPECT_EQ(count_after, "    SB. buffer 0        ");
  EXPECT_EQ(row1_after.find("Scrollback buffer:"), std::string::npos) << row1_after;
}

}  // namespace
