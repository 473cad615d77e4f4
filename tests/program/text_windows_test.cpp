// The receive and transmit windows: layout, routing by attribute, word wrap, tabs, control
// keys, margins, calls in the top edge, send progress, word-out mode, change of direction and
// the call line, with the screen cells and the bytes on the wire.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/main_loop.h"
#include "link/receive_stream.h"
#include "program/screen_fixture.h"
#include "screen/status_line.h"
#include "screen/text_windows.h"

namespace {

using screentest::ScreenTest;
using testhost::ToneRecord;
using testhost::Visible;

// Each test changes program state and writes text inside the body given to RunOnMainScreen, then
// checks cells, cursors and wire bytes once that has returned. Values that a later step would
// overwrite are copied out within the body.
class WindowsTest : public ScreenTest {
 protected:
  // The main screen as the set-up leaves it, built-in settings, PACTOR standby.
  void RunOnMainScreen(const std::function<void()>& body, bool with_port = false) {
    // The body comes last, so a test can override any of these values, such as LinkState or
    // DumbTerminal, just by assigning it. Assigning one before the call to RunOnMainScreen would
    // be undone here.
    Run([&] {
      if (with_port) OpenCom1();
      koba::KeyBarShown = false;
      koba::PendingKeys.count = 0;
      koba::WordOut = false;
      koba::WordBuffer.count = 0;
      koba::FileSending = false;
      koba::SendSize = koba::SendCount = 0;
      koba::DumbTerminal = false;
      koba::OpMode = 'P';
      koba::LinkState = 'S';
      // DrawLayout has to come before MarginLineLength: it draws the separator row and the bottom
      // edge, and the margin arrows are then put into those two rows. It also sends both window
      // cursors to their starting places.
      koba::DrawLayout();
      koba::MarginLineLength();
      body();
    });
  }
  // The characters come out in the order they were pushed, while the program takes the newest
  // first. The last character of this string is therefore the next key to be taken.
  std::string Pending() const {
    return std::string(reinterpret_cast<const char*>(koba::PendingKeys.chars),
                       koba::PendingKeys.count);
  }
};

// --- layout

struct LayoutCase {
  const char* name;
  char vga;
  uint8_t tx_rows;
  // Equals the screen's last row minus tx_rows minus 2, the two being the bottom edge and the
  // status row below it. With 25 rows and 5 transmit rows that is 18; with 50 rows it is 43; with
  // 20 transmit rows on 25 it is 3, which leaves row 2 alone for received text.
  int separator;
};

class LayoutTest : public WindowsTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(LayoutTest, SplitsTheScreenAboveTheTransmitWindow) {
  const int sep = GetParam().separator;
  int last = 0;
  Run([&] {
    // VgaMode is set before SetTextMode, and the text mode before DrawLayout, because the place of
    // the separator depends on the number of rows on the screen.
    koba::Settings.VgaMode = GetParam().vga;
    koba::SetTextMode();
    koba::Settings.TxWindowRows = GetParam().tx_rows;
    koba::DrawLayout();
    last = koba::LastRow;
  });
  EXPECT_EQ(koba::SeparatorRow, sep);
  std::string separator = host.RowText(sep);
  // String positions count from 0 and screen columns from 1, so position 29 here is column 30 in
  // the attribute check below. The three pieces are 29, 21 and 30 characters long and cover the
  // whole row of 80.
  EXPECT_EQ(separator.substr(0, 29), "\xCC" + std::string(28, '\xCD'));
  EXPECT_EQ(separator.substr(29, 21), " Commands & Transmit ");
  EXPECT_EQ(separator.substr(50), std::string(29, '\xCD') + "\xB9");
  EXPECT_EQ(Attrs(30, sep, 21), Same(0x1F, 21));
  EXPECT_EQ(Attrs(1, sep, 29), Same(0x20, 29));
  EXPECT_EQ(host.Text(35, 1, 9), " Receive ");
  EXPECT_EQ(Attrs(35, 1, 9), Same(0x70, 9));
  EXPECT_EQ(host.RowText(last - 1), "\xC8" + std::string(78, '\xCD') + "\xBC");
  EXPECT_EQ(host.Text(1, 2, 2), "\xBA ");
  EXPECT_EQ(host.Attr(2, 2), 0x70) << "the receive window is cleared in ReceiveAttr";
  EXPECT_EQ(host.Attr(79, sep - 1), 0x70);
  EXPECT_EQ(host.Attr(2, sep + 1), 0x1F) << "the transmit window in TransmitAttr";
  EXPECT_EQ(host.Attr(79, last - 2), 0x1F);
  // The two windows start at opposite ends: received text in its bottom row, next to the
  // separator, so that it scrolls upwards, and typed text in its top row, just below the
  // separator.
  EXPECT_EQ(koba::RxCol, 2);
  EXPECT_EQ(koba::RxRow, sep - 1);
  EXPECT_EQ(koba::TxCol, 2);
  EXPECT_EQ(koba::TxRow, sep + 1);
  EXPECT_EQ(host.CursorCol(), 2);
  EXPECT_EQ(host.CursorRow(), sep + 1);
}

INSTANTIATE_TEST_SUITE_P(Screens, LayoutTest,
                         ::testing::Values(LayoutCase{"TwentyFiveRows", 'n', 5, 18},
                                           LayoutCase{"FiftyRows", 'y', 5, 43},
                                           LayoutCase{"OneReceiveRow", 'n', 20, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- routing by attribute

TEST_F(WindowsTest, CharactersGoToTheWindowOfTheirAttribute) {
  // With the separator in row 18, received text starts in row 17 and typed text in row 19, both at
  // column 2. ReceiveAttr and DelayedAttr share one window and one cursor, so 'r' and 'd' stand
  // side by side and RxCol ends at 4.
  RunOnMainScreen([] {
    koba::CurrentAttr = static_cast<uint8_t>(koba::ReceiveAttr);
    koba::PutWindowChar('r');
    koba::CurrentAttr = static_cast<uint8_t>(koba::DelayedAttr);
    koba::PutWindowChar('d');
    koba::CurrentAttr = static_cast<uint8_t>(koba::TransmitAttr);
    koba::PutWindowChar('t');
    koba::CurrentAttr = 0x5A;  // no window's attribute
    koba::PutWindowChar('x');
  });
  EXPECT_EQ(host.Text(2, 17, 3), "rd ");
  EXPECT_EQ(host.Attr(2, 17), 0x70);
  EXPECT_EQ(host.Attr(3, 17), 0x74);
  EXPECT_EQ(host.Text(2, 19, 2), "t ");
  EXPECT_EQ(host.ScreenText().find('x'), std::string::npos) << "dropped";
  EXPECT_EQ(koba::RxCol, 4);
  EXPECT_EQ(koba::TxCol, 3);
  EXPECT_EQ(host.CursorCol(), 3) << "the cursor waits in the transmit window";
  EXPECT_EQ(host.CursorRow(), 19);
}

TEST_F(WindowsTest, ReceivedTextScrollsUpWithinTheReceiveWindow) {
  RunOnMainScreen([] {
    koba::CurrentAttr = static_cast<uint8_t>(koba::ReceiveAttr);
    // The LF arrives while the cursor is in row 17, the window's bottom row, so "one" moves up to
    // row 16 and "two" takes its place. Only the inside of the frame may move.
    for (char c : std::string("one\r\ntwo")) koba::PutWindowChar(static_cast<uint8_t>(c));
  });
  EXPECT_EQ(host.Text(2, 16, 3), "one");
  EXPECT_EQ(host.Text(2, 17, 3), "two");
  EXPECT_EQ(host.RowText(1).substr(34, 9), " Receive ") << "the top edge stays";
  EXPECT_EQ(host.Text(1, 16, 1), "\xBA");
}

// --- word wrap

struct WrapCase {
  const char* name;
  // The blank lands in column 2 + letters. The wrap column is 67 here, so 64 letters put it in
  // column 66, where the line goes on, and 65 put it in column 67, where the line breaks.
  int letters;  // before the blank, from column 2
  bool typed;   // the operator's typing echoed by the main loop, or the controller's own text
  bool wraps;
};

class WordWrapTest : public WindowsTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(WordWrapTest, ABlankAtTheLineLengthBreaksTheLine) {
  const WrapCase& c = GetParam();
  RunOnMainScreen([&c] {
    // With this setting a break gives a tone that the test can count. Tests that do not look at
    // tones use 'n' instead.
    koba::Settings.SignalKind = 'm';
    // This flag decides how a break is carried out. When set, CR and LF are queued as if typed;
    // when clear, the cursor moves to the next row directly and nothing is queued for sending.
    koba::EchoingTyping = c.typed;
    koba::PutTransmitText(std::string(static_cast<size_t>(c.letters), 'w'));
    koba::PutTransmitText(" ");
    koba::EchoingTyping = false;
  });
  const int blank_col = 2 + c.letters;
  if (c.wraps && c.typed) {
    ASSERT_EQ(host.Tones().size(), 1u);
    EXPECT_EQ(host.Tones()[0].length_ms, 50u) << "one short signal";
    EXPECT_EQ(Pending(), "\r\n") << "CR then LF pushed, so LF is taken first";
    EXPECT_EQ(koba::TxCol, 2);
    // The column is already back at 2, but nothing in the body takes the queued keys, so the row
    // has not changed yet.
    EXPECT_EQ(koba::TxRow, 19) << "the queued LF moves on, by the echo rule";
  } else if (c.wraps) {
    EXPECT_TRUE(host.Tones().empty());
    EXPECT_EQ(Pending(), "") << "controller text sends nothing";
    EXPECT_EQ(koba::TxCol, 2);
    EXPECT_EQ(koba::TxRow, 20) << "it goes on at the next row instead of over its start";
    EXPECT_EQ(host.Text(2, 19, c.letters), std::string(static_cast<size_t>(c.letters), 'w'));
  } else {
    EXPECT_TRUE(host.Tones().empty());
    EXPECT_EQ(Pending(), "");
    EXPECT_EQ(koba::TxCol, blank_col + 1);
  }
  // The blank that causes a break is still drawn in its own column, whichever way the line goes
  // on.
  EXPECT_EQ(host.Char(blank_col, 19), ' ');
}

INSTANTIATE_TEST_SUITE_P(Columns, WordWrapTest,
                         ::testing::Values(WrapCase{"BeforeTheLineLength", 64, true, false},
                                           WrapCase{"AtTheLineLength", 65, true, true},
                                           WrapCase{"BeyondIt", 70, true, true},
                                           WrapCase{"ControllerText", 65, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowsTest, LettersRunOnToTheNextLineWithoutABreak) {
  RunOnMainScreen([] {
    koba::Settings.SignalKind = 'm';
    // The window is 78 columns wide, from 2 to 79, so the first 78 letters fill row 19 and "bc"
    // starts row 20. The wrap column is passed on the way, but without a blank there is no break,
    // no queued CR and LF and no tone.
    koba::PutTransmitText(std::string(78, 'a') + "bc");
  });
  EXPECT_EQ(host.Text(2, 19, 78), std::string(78, 'a'));
  EXPECT_EQ(host.Text(2, 20, 2), "bc");
  EXPECT_EQ(Pending(), "");
  EXPECT_TRUE(host.Tones().empty());
}

TEST_F(WindowsTest, TheWrapColumnFollowsAFileTransmission) {
  RunOnMainScreen([] {
    koba::Settings.SignalKind = 'n';
    koba::MarginFullWidth();
    // The blank falls in column 72, beyond the line length of 67 but before the full-width column
    // of 78.
    koba::PutTransmitText(std::string(70, 'w') + " ");
  });
  EXPECT_EQ(Pending(), "") << "no break before column 78 while a file is sent";
  // This is the telling check: a break in controller text queues nothing either, but it would have
  // put the cursor back to column 2.
  EXPECT_EQ(koba::TxCol, 73);
}

// --- tabs

struct TabCase {
  const char* name;
  int from_col;
  // Stops lie at multiples of 8, and a cursor already on a stop goes to the next one. From 64 the
  // next would be 72, but the wrap column ends the tab at 67. From 67 the first blank breaks the
  // line, and the tab then runs from column 2 to 8.
  int to_col;
  bool wraps;
};

class TabTest : public WindowsTest, public ::testing::WithParamInterface<TabCase> {};

TEST_P(TabTest, BlanksUpToTheNextTabStop) {
  RunOnMainScreen([] {
    koba::Settings.SignalKind = 'n';
    koba::EchoingTyping = true;
    // Letters do not break a line, so from_col - 2 of them bring the cursor from column 2 exactly
    // to from_col, even when that is the wrap column.
    koba::PutTransmitText(std::string(static_cast<size_t>(GetParam().from_col - 2), 'a'));
    // TabInWindow takes its window from CurrentAttr, so the attribute is set right before the
    // call.
    koba::CurrentAttr = static_cast<uint8_t>(koba::TransmitAttr);
    koba::TabInWindow();
    koba::EchoingTyping = false;
  });
  EXPECT_EQ(koba::TxCol, GetParam().to_col);
  EXPECT_EQ(Pending(), GetParam().wraps ? "\r\n" : "");
}

INSTANTIATE_TEST_SUITE_P(Columns, TabTest,
                         ::testing::Values(TabCase{"FromTheLeftEdge", 2, 8, false},
                                           TabCase{"FromAStop", 8, 16, false},
                                           TabCase{"JustAfterAStop", 9, 16, false},
                                           TabCase{"StopsAtTheLineLength", 64, 67, false},
                                           TabCase{"AtTheLineLengthWraps", 67, 8, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowsTest, TabInTheReceiveWindow) {
  RunOnMainScreen([] {
    koba::CurrentAttr = static_cast<uint8_t>(koba::ReceiveAttr);
    koba::PutWindowChar('x');
    // The 'x' leaves the cursor in column 3; the first tab takes it to 8 and the second to 16.
    koba::TabInWindow();
    koba::TabInWindow();
  });
  EXPECT_EQ(koba::RxCol, 16);
  EXPECT_EQ(koba::RxRow, 17);
}

// --- what typed keys show

TEST_F(WindowsTest, BackspaceAtTheLeftEdgeBlanksColumnTwo) {
  RunOnMainScreen([] {
    koba::PutTransmitText("x\r");
    // The CR brings the cursor back to column 2 with the 'x' still there. The first backspace
    // cannot go further left, FFh then overwrites the 'x', and the last backspace returns from
    // column 3 to 2.
    koba::PutTransmitText("\b\xFF\b");
  });
  EXPECT_EQ(host.Char(2, 19), 0xFF);
  EXPECT_EQ(koba::TxCol, 2);
  EXPECT_EQ(koba::TxRow, 19);
}

TEST_F(WindowsTest, ControlKeysShowReadably) {
  RunOnMainScreen([] {
    // ShowCtrlKey reads the key from KeyChar and shows the letter 64 above its code: 26 becomes Z
    // and 2 becomes B.
    koba::KeyChar = 26;
    koba::ShowCtrlKey();
    koba::KeyChar = 2;
    koba::ShowCtrlKey();
  });
  EXPECT_EQ(host.Text(2, 19, 16), "<CTRL/Z><CTRL/B>");
  EXPECT_EQ(Attrs(2, 19, 16), Same(0x1F, 16));
  EXPECT_EQ(koba::CurrentAttr, 0x1F);
}

// --- margins

struct MarginCase {
  const char* name;
  uint8_t line_length;
  bool full_width;
  bool key_bar;
  // the separator row and the bottom edge at the line-length column and at column 78
  uint8_t sep_ll, sep_78, edge_ll, edge_78;
  uint8_t wrap;
};

class MarginTest : public WindowsTest, public ::testing::WithParamInterface<MarginCase> {};

TEST_P(MarginTest, ArrowsMarkTheWrapColumn) {
  const MarginCase& c = GetParam();
  RunOnMainScreen([&] {
    koba::Settings.LineLength = c.line_length;
    koba::KeyBarShown = c.key_bar;
    // The opposite margin is set first, so the call under test must also take away the arrows of
    // the other one. For FullWidth67 the arrows at column 67 have to turn back into the frame's
    // line before those at 78 count.
    if (c.full_width) {
      koba::MarginLineLength();
      koba::MarginFullWidth();
    } else {
      koba::MarginFullWidth();
      koba::MarginLineLength();
    }
  });
  EXPECT_EQ(host.Char(c.line_length, 18), c.sep_ll);
  EXPECT_EQ(host.Char(78, 18), c.sep_78);
  EXPECT_EQ(host.Char(c.line_length, 24), c.edge_ll);
  EXPECT_EQ(host.Char(78, 24), c.edge_78);
  EXPECT_EQ(host.Attr(c.line_length, 24), 0x20);
  EXPECT_EQ(koba::WrapColumn, c.wrap);
}

// In the key bar case the arrow at column 67 of the separator comes from RunOnMainScreen, which
// sets the margin while the bar is still hidden. The bottom edge is redrawn with the bar up as
// well.
INSTANTIATE_TEST_SUITE_P(
    Settings, MarginTest,
    ::testing::Values(MarginCase{"LineLength67", 67, false, false, 0x19, 0xCD, 0x18, 0xCD, 67},
                      MarginCase{"FullWidth67", 67, true, false, 0xCD, 0x19, 0xCD, 0x18, 78},
                      MarginCase{"LineLength78", 78, false, false, 0x19, 0x19, 0x18, 0x18, 78},
                      MarginCase{"FullWidth78ShowsNoArrows", 78, true, false, 0xCD, 0xCD, 0xCD,
                                 0xCD, 78},
                      // with the key bar up the separator row keeps the arrow drawn before
                      MarginCase{"KeyBarKeepsTheSeparator", 67, true, true, 0x19, 0xCD, 0xCD,
                                 0x18, 78}),
    [](const auto& info) { return std::string(info.param.name); });

// --- calls in the top edge

TEST_F(WindowsTest, OwnCallAndSelCallStandInTheTopEdge) {
  std::string own, sel;
  RunOnMainScreen([&] {
    koba::Settings.MyCall = "DL1ABCD";
    koba::Settings.MySelCall = "DABC";
    koba::ShowOwnCall();
    // Both calls are shown in the same cells, so each text is copied before the next call
    // overwrites it.
    own = host.Text(60, 1, 11);
    koba::ShowSelCall();
    sel = host.Text(60, 1, 11);
  });
  EXPECT_EQ(own, "  DL1ABCD \xCD");
  // The shorter call is followed by two blanks, in columns 66 and 67. The last letter of DL1ABCD
  // stands in column 68 and so remains.
  EXPECT_EQ(sel, "  DABC  D \xCD") << "what the longer call left at the end stays";
  EXPECT_EQ(Attrs(60, 1, 10), Same(0x20, 10));
  EXPECT_EQ(host.CursorCol(), 2);
  EXPECT_EQ(host.CursorRow(), 19);
}

// --- send progress

TEST_F(WindowsTest, SendProgressCountsReceivedCharactersWhileAFileIsSent) {
  std::vector<std::string> shown;
  RunOnMainScreen([&] {
    koba::FileSending = true;
    koba::SendSize = 200;
    koba::CurrentAttr = static_cast<uint8_t>(koba::ReceiveAttr);
    // The percentage is SendCount * 100 / SendSize, rounded down: 1 of 200 shows 0 and 100 of 200
    // shows 50.
    for (int i = 0; i < 100; ++i) {
      koba::PutWindowChar('e');
      if (i == 0 || i == 99) shown.push_back(host.Text(1, 25, 9));
    }
    // The file was read to its end; the delayed echo keeps counting up to 10 short of it.
    koba::FileSending = false;
    // Counting goes on from 100 and stops at 200 - 10 = 190, which is 95 %. The last ten
    // characters of this loop change nothing.
    for (int i = 0; i < 100; ++i) koba::PutWindowChar('e');
    shown.push_back(host.Text(1, 25, 9));
  });
  EXPECT_EQ(shown, (std::vector<std::string>{"  0 %    ", "  50 %   ", "  95 %   "}));
  EXPECT_EQ(koba::SendCount, 190);
  EXPECT_EQ(Attrs(1, 25, 9), Same(0x4F, 9));
}

TEST_F(WindowsTest, NoSendProgressInDumbTerminalMode) {
  RunOnMainScreen([] {
    koba::DumbTerminal = true;
    koba::FileSending = true;
    koba::SendSize = 10;
    koba::CurrentAttr = static_cast<uint8_t>(koba::ReceiveAttr);
    koba::PutWindowChar('e');
  });
  EXPECT_EQ(koba::SendCount, 0);
  EXPECT_EQ(host.Text(1, 25, 5), "     ");
}

// --- the clear commands

TEST_F(WindowsTest, ClearingTheWindowsResetsTheirCursors) {
  RunOnMainScreen(
      [] {
        koba::CurrentAttr = static_cast<uint8_t>(koba::ReceiveAttr);
        koba::PutWindowChar('r');
        koba::PutTransmitText("typed\r\nmore");
        koba::ClearReceiveWindow();
        koba::ClearTransmitWindow();
      },
      true);
  EXPECT_EQ(host.Text(2, 17, 1), " ");
  EXPECT_EQ(host.Text(2, 19, 5), "     ");
  EXPECT_EQ(koba::RxCol, 2);
  // Clearing puts the receive cursor in the window's top row, unlike DrawLayout, which starts it
  // in the bottom row.
  EXPECT_EQ(koba::RxRow, 2);
  EXPECT_EQ(koba::TxCol, 2);
  EXPECT_EQ(koba::TxRow, 19);
  // The controller is sent one clear command for the two calls together, which is why this test
  // opens the port.
  EXPECT_EQ(Visible(host.Sent(1)), "<1B>CLR<0D>");
}

// --- word-out mode

TEST_F(WindowsTest, WordOutSendsTheCorrectedWordAtItsEnd) {
  std::string before_blank;
  RunOnMainScreen(
      [&] {
        // Letters wait in WordBuffer until a blank, tab or CR ends the word. The backspace takes
        // 'b' out of the buffer, so neither of the two ever reaches the wire.
        for (uint8_t c : {'a', 'b', '\b', 'c'}) koba::WordOutKey(c);
        before_blank = host.Sent(1);
        koba::WordOutKey(' ');
        koba::WordOutKey('\b');  // nothing left to take back
        for (uint8_t c : {'d', '\t', 'e', '\r'}) koba::WordOutKey(c);
      },
      true);
  EXPECT_EQ(before_blank, "");
  EXPECT_EQ(Visible(host.Sent(1)), "ac d<09>e<0D>");
  EXPECT_EQ(koba::WordBuffer.count, 0);
}

TEST_F(WindowsTest, AWordLongerThanTheBufferIsNotLost) {
  std::string word;
  // The test compares the total bytes sent, not the moment at which a full buffer is emptied. What
  // matters is that all 85 letters go out once, in order, before the blank.
  for (int i = 0; i < 85; ++i) word += static_cast<char>('a' + i % 26);
  RunOnMainScreen(
      [&] {
        for (char c : word) koba::WordOutKey(static_cast<uint8_t>(c));
        koba::WordOutKey(' ');
      },
      true);
  EXPECT_EQ(host.Sent(1), word + " ");
}

// --- change of direction

struct DirectionCase {
  const char* name;
  char link_state;
  const char* link_bits;
  std::string unfinished;
  // Raw bytes, passed through Visible when compared so that a failure prints the control
  // characters readably. In the AMTOR rows the first CR ends the word, and the rest is the change
  // of direction itself.
  std::string wire;
  bool over_sign;
};

class ChangeDirectionTest : public WindowsTest,
                            public ::testing::WithParamInterface<DirectionCase> {};

TEST_P(ChangeDirectionTest, HandsTheTransmissionOver) {
  const DirectionCase& c = GetParam();
  uint8_t attr_after = 0;
  RunOnMainScreen(
      [&] {
        koba::LinkState = c.link_state;
        koba::LinkBits = c.link_bits;
        // The word is typed without a blank at its end, so it is still in WordBuffer when
        // ChangeDirection runs and must go out ahead of the 19h byte.
        for (char ch : c.unfinished) koba::WordOutKey(static_cast<uint8_t>(ch));
        koba::ChangeDirection();
        // Copied straight after the call, so that it shows the attribute ChangeDirection itself
        // leaves behind.
        attr_after = koba::CurrentAttr;
      },
      true);
  EXPECT_EQ(Visible(host.Sent(1)), Visible(c.wire));
  if (c.over_sign) {
    EXPECT_EQ(host.Text(2, 19, 2), "+?");
    EXPECT_EQ(koba::TxRow, 20);
    EXPECT_EQ(attr_after, 0x70) << "received text follows";
  } else {
    EXPECT_EQ(host.Text(2, 19, 2), "  ");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Links, ChangeDirectionTest,
    ::testing::Values(
        // The AMTOR link turns word-out mode on, so the word and a CR go out first.
        DirectionCase{"Amtor", 'K', "001", "", "\r\r\x19\r+?\r", true},
        DirectionCase{"AmtorWithAnUnfinishedWord", 'K', "001", "qsl", "qsl\r\r\x19\r+?\r", true},
        DirectionCase{"Pactor", 'K', "010", "", "\r\x19\r", false},
        DirectionCase{"Standby", 'S', "000", "", "", false},
        DirectionCase{"Listening", 'L', "110", "", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the call line

struct CallsLineCase {
  const char* name;
  char link_state;
  bool sent;
};

class CallsLineTest : public WindowsTest, public ::testing::WithParamInterface<CallsLineCase> {};

TEST_P(CallsLineTest, SendsPartnerDeOwnCallOnlyInALink) {
  RunOnMainScreen(
      [] {
        // RunOnMainScreen has just set standby, so the state of the case has to be set here in the
        // body.
        koba::LinkState = GetParam().link_state;
        koba::PartnerCall = "DK0XYZ";
        koba::Settings.MyCall = "DL1ABC";
        koba::SendCallsLine();
      },
      true);
  if (GetParam().sent) {
    EXPECT_EQ(Visible(host.Sent(1)), "<0D>DK0XYZ de DL1ABC => <0D>");
    // The CR sent first also moves the window on from row 19 to 20, where the line is shown; the
    // closing CR leaves the cursor at the start of row 21.
    EXPECT_EQ(host.Text(2, 20, 20), "DK0XYZ de DL1ABC => ");
    EXPECT_EQ(koba::TxRow, 21);
    EXPECT_EQ(koba::TxCol, 2);
  } else {
    EXPECT_EQ(host.Sent(1), "");
    EXPECT_EQ(koba::TxRow, 19);
    // Position 1 of the row is column 2, so these are the 20 cells that the line would have
    // filled.
    EXPECT_EQ(host.RowText(20).substr(1, 20), std::string(20, ' '));
  }
}

INSTANTIATE_TEST_SUITE_P(States, CallsLineTest,
                         ::testing::Values(CallsLineCase{"Standby", 'S', false},
                                           CallsLineCase{"Calling", 'C', false},
                                           CallsLineCase{"Listening", 'L', false},
                                           CallsLineCase{"Connected", 'K', true},
                                           CallsLineCase{"Unproto", 'U', true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
