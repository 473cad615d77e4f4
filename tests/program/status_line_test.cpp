// The status line, the function-key bar, the help screen, the title window and the date text.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/main_loop.h"
#include "files/receive_file.h"
#include "files/scrollback.h"
#include "link/port_watch.h"
#include "link/receive_stream.h"
#include "pc/console.h"
#include "pc/keyboard.h"
#include "program/core_fixture.h"
#include "program/screen_fixture.h"
#include "screen/status_line.h"
#include "screen/text_windows.h"
#include "screen/windows.h"

namespace {

using screentest::ScreenTest;
namespace keys = testhost::keys;

// Each value is a PC text attribute: the low four bits are the foreground, bits 4 to 6 the
// background, and bit 7 makes the cell blink. So 0xF4 is the grey background of 0x70 with red
// letters and the blink bit. kStatus2 and kError are the same byte, so a test that reads a 0x4F
// cell cannot tell which of the two attributes drew it.
constexpr uint8_t kStatus1 = 0x70, kStatus2 = 0x4F, kError = 0x4F, kBlink = 0xF4,
                  kBorder = 0x20, kWindow = 0x1F, kInput = 0x1E;

// Common ground for the screen tests. The program's state sits in globals of the koba namespace,
// so Prepare gives the ones the status line depends on a known value, and a test then changes what
// it is about. The body runs inside the simulated host; what it gathers in locals, and the screen
// it leaves, are checked after the run.
class StatusTest : public ScreenTest {
 protected:
  // The main screen after a set-up in PACTOR standby, COM1 open.
  void Prepare() {
    // The state is assigned before DrawLayout, so the layout is drawn from known values. A test
    // that changes the text mode afterwards has to draw the layout again, as FiftyRows does.
    OpenCom1();
    koba::KeyBarShown = false;
    koba::DumbTerminal = false;
    koba::WordOut = false;
    koba::ReceiveFileIsOpen = false;
    koba::Transmitting = false;
    koba::Phasing = false;
    koba::OpMode = 'P';
    koba::LinkState = 'S';
    koba::LinkBits = "000";
    koba::ProtocolBits = "011";
    koba::TransmitBit = "0";
    koba::DrawLayout();
    koba::MarginLineLength();
  }
  // The body is passed by reference and runs after Prepare, so whatever it assigns overrides the
  // standby defaults. This form suits bodies that return by themselves; one that waits for a key
  // needs RunUntil, or a key queued on the host beforehand.
  void RunOnMainScreen(const std::function<void()>& body) {
    Run([&] {
      Prepare();
      body();
    });
  }
  // A run stopped at a virtual time, for what stands on the screen meanwhile.
  void RunUntil(uint64_t ms, const std::function<void()>& body) {
    // The stop time has to be set before the run starts, because the body usually sits in a wait,
    // such as the open help screen, and does not come back before that time.
    host.StopAt(ms);
    testhost::RunResult r = host.Run([&] {
      PrepareScreen();
      Prepare();
      body();
    });
    // A body that returned early would leave another screen than the one to be examined, so the
    // run must have ended by the stop. The ASSERT leaves this helper alone; the checks that follow
    // in the calling test are still carried out.
    ASSERT_EQ(r.end, testhost::RunResult::End::kStopped) << r.Describe();
  }
};

// --- the status line

struct StatusCase {
  // One state of the program and the row it must give. In the usual case the fields take columns
  // 1-9 (help key), 10-17 (mode), 18-26 (link state), 27-34 (partner), 35-41 (protocol), 42-49
  // (direction), 50-56 (word-out mode) and 57-80 (the tail), which adds up to 80.
  const char* name;
  char op_mode, link_state;
  const char* link_bits;
  const char* protocol_bits;
  bool transmitting, word_out, receive_file;
  // The partner field is a blank and seven characters, so a longer call is cut: DL1ABCDEF is
  // expected as " DL1ABCD".
  std::string partner;
  std::string row;     // the whole status row
  std::string attrs;   // its attributes, one letter a field: 1 Status1, 2 Status2, e Error, b Blink
};

// Expands runs into one letter per column, so {'1', 9}, {'2', 8} becomes nine 1s and then eight
// 2s. The runs of a case must add up to 80, or the comparison with the attributes read from the
// row fails on length.
std::string AttrLetters(const std::vector<std::pair<char, int>>& runs) {
  std::string s;
  for (auto [letter, n] : runs) s += std::string(static_cast<size_t>(n), letter);
  return s;
}

class StatusLineTest : public StatusTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusLineTest, ShowsEveryFieldInItsColumns) {
  const StatusCase& c = GetParam();
  RunOnMainScreen([&] {
    // These assignments replace what Prepare has set, after the layout is drawn, so the row
    // compared below comes from the single DrawStatusLine call.
    koba::OpMode = c.op_mode;
    koba::LinkState = c.link_state;
    koba::LinkBits = c.link_bits;
    koba::ProtocolBits = c.protocol_bits;
    koba::Transmitting = c.transmitting;
    koba::WordOut = c.word_out;
    koba::ReceiveFileIsOpen = c.receive_file;
    koba::PartnerCall = c.partner;
    // The count has four digits that stand out in the row. It shows up in the cases whose tail is
    // the buffer field, and must not appear in the standby and receive file tails.
    koba::Count = 1234;
    // The cursor is parked well away from row 25, so the checks after the run can tell that
    // drawing put it back.
    koba::GotoColRow(7, 20);
    koba::DrawStatusLine();
  });
  EXPECT_EQ(host.RowText(25), c.row);
  std::string attrs;
  for (int col = 1; col <= 80; ++col) {
    uint8_t a = host.Attr(col, 25);
    // A field drawn with the error attribute comes out as '2' here, since kError equals kStatus2.
    // A '?' stands for an attribute that is none of the three, as in column 80 of the receive file
    // case, where the line ends at column 79.
    attrs += a == kStatus1 ? '1' : a == kBlink ? 'b' : a == kStatus2 ? '2' : '?';
  }
  EXPECT_EQ(attrs, c.attrs) << "Status2Attr and ErrorAttr are both 4Fh in the colour set";
  EXPECT_EQ(host.CursorCol(), 7);
  EXPECT_EQ(host.CursorRow(), 20);
  EXPECT_TRUE(host.CursorVisible());
  // The line fills the last cell of the last row, the place where an ordinary console write would
  // move on and scroll. The bottom frame in row 24 and the heading in row 1 would both shift if
  // that happened.
  EXPECT_EQ(host.RowText(24), "\xC8" + std::string(65, '\xCD') + "\x18" + std::string(12, '\xCD') +
                                  "\xBC")
      << "the line never leaves its row";
  EXPECT_EQ(host.Text(35, 1, 9), " Receive ") << "and never scrolls the screen";
}

// These are the 24 columns of the tail: 7 for the speed, a bar, 4 for the port, a bar and 11 for
// the program name. The literal is split after \xB3 because a hex escape takes in every hex digit
// that follows, and the C of COM1 is one.
const std::string kStandbyTail = " 9600Bd\xB3" "COM1\xB3 KOBA V2.6 ";

// The piling up in column 80 can be followed in TransmittingInStandby. The extra 8 columns put "
// WO Off" in columns 58-64 and the tail from 65 on, so " KOBA V2.6 " starts at 78. Its blank and K
// take 78 and 79, and the other nine characters land on column 80 one after another, where the
// closing blank is what remains. That is why the expected row ends in " K ".
INSTANTIATE_TEST_SUITE_P(
    States, StatusLineTest,
    ::testing::Values(
        StatusCase{"PactorStandby", 'P', 'S', "000", "011", false, false, false, "",
                   " F1=Help  PACTOR    STB   " + std::string(8, ' ') + " IDLE  " +
                       std::string(8, ' ') + " WO Off" + kStandbyTail,
                   AttrLetters({{'1', 9}, {'2', 8}, {'1', 9}, {'2', 8}, {'1', 7}, {'2', 8},
                                {'1', 7}, {'2', 24}})},
        StatusCase{"ConnectedNineCharacterCall", 'P', 'K', "010", "010", false, false, false,
                   "DL1ABCDEF",
                   " F1=Help  PACTOR  CONNECT  DL1ABCD TRAF   RECEIV. WO Off"
                   "    SB. buffer 1234     ",
                   AttrLetters({{'1', 9}, {'2', 8}, {'1', 9}, {'2', 8}, {'1', 7}, {'2', 8},
                                {'1', 7}, {'2', 24}})},
        // An AMTOR link turns word-out mode on as its text is taken.
        StatusCase{"AmtorConnected", 'A', 'K', "001", "010", false, false, false, "DK0AB",
                   " F1=Help  AMTOR   CONNECT  DK0AB   TRAF   RECEIV. WO On "
                   "    SB. buffer 1234     ",
                   AttrLetters({{'1', 9}, {'2', 8}, {'1', 9}, {'2', 8}, {'1', 7}, {'2', 8},
                                {'1', 7}, {'2', 24}})},
        StatusCase{"ConnectedShortCall", 'P', 'K', "010", "010", true, false, false, "DK0AB",
                   " F1=Help  PACTOR  CONNECT  DK0AB   TRAF   TRANSM. WO Off"
                   "    SB. buffer 1234     ",
                   AttrLetters({{'1', 9}, {'2', 8}, {'1', 9}, {'2', 8}, {'1', 7}, {'2', 8},
                                {'1', 7}, {'2', 24}})},
        StatusCase{"AmtorStandbyWithReceiveFile", 'A', 'S', "000", "011", false, false, true, "",
                   " F1=Help  AMTOR     STB   " + std::string(8, ' ') + " IDLE  " +
                       std::string(8, ' ') + " WO Off   Receive file OPEN    ",
                   AttrLetters({{'1', 9}, {'2', 8}, {'1', 9}, {'2', 8}, {'1', 7}, {'2', 8},
                                {'1', 7}, {'2', 23}, {'?', 1}})},
        StatusCase{"Listening", 'P', 'L', "110", "011", false, false, false, "",
                   " F1=Help  PACTOR   LISTEN " + std::string(8, ' ') + " IDLE   RECEIV. WO Off" +
                       "    SB. buffer 1234     ",
                   AttrLetters({{'1', 9}, {'2', 8}, {'1', 9}, {'2', 8}, {'1', 7}, {'2', 8},
                                {'1', 7}, {'2', 24}})},
        // A call that is no longer sent is shown as standby.
        StatusCase{"CallingEndedIsStandby", 'P', 'C', "000", "011", false, false, false, "DK0AB",
                   " F1=Help  PACTOR    STB   " + std::string(8, ' ') + " IDLE  " +
                       std::string(8, ' ') + " WO Off" + kStandbyTail,
                   AttrLetters({{'1', 9}, {'2', 8}, {'1', 9}, {'2', 8}, {'1', 7}, {'2', 8},
                                {'1', 7}, {'2', 24}})},
        StatusCase{"Calling", 'P', 'C', "000", "001", true, false, false, "DK0AB",
                   " F1=Help  PACTOR  CALLING  DK0AB   REQU   TRANSM. WO Off"
                   "    SB. buffer 1234     ",
                   AttrLetters({{'1', 9}, {'2', 8}, {'1', 9}, {'2', 8}, {'1', 7}, {'2', 8},
                                {'1', 7}, {'2', 24}})},
        // Transmitting in standby: the fields from " WO Off" on move 8 columns right and the
        // rest piles up in column 80.
        StatusCase{"TransmittingInStandby", 'P', 'S', "000", "011", true, false, false, "",
                   " F1=Help  PACTOR    STB   " + std::string(8, ' ') + " IDLE   TRANSM." +
                       std::string(8, ' ') + " WO Off 9600Bd\xB3" "COM1\xB3 K ",
                   AttrLetters({{'1', 9}, {'2', 8}, {'1', 9}, {'2', 8}, {'1', 7}, {'2', 16},
                                {'1', 7}, {'2', 16}})},
        StatusCase{"TransmittingInStandbyWithReceiveFile", 'P', 'S', "000", "011", true, true,
                   true, "",
                   " F1=Help  PACTOR    STB   " + std::string(8, ' ') + " IDLE   TRANSM." +
                       std::string(8, ' ') + " WO On    Receive file ",
                   AttrLetters({{'1', 9}, {'2', 8}, {'1', 9}, {'2', 8}, {'1', 7}, {'2', 16},
                                {'1', 7}, {'2', 16}})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StatusTest, ModeTexts) {
  std::vector<std::string> texts;
  RunOnMainScreen([&] {
    // All modes are drawn in one run over the same row, so each text must also cover the one
    // before it; the shorter names are padded to the full 8 columns.
    for (char mode : {'A', 'P', 'B'}) {
      koba::OpMode = mode;
      koba::DrawStatusLine();
      texts.push_back(host.Text(10, 25, 8));
    }
  });
  EXPECT_EQ(texts, (std::vector<std::string>{" AMTOR  ", " PACTOR ", "  RTTY  "}));
}

TEST_F(StatusTest, PhasingIsShownOnce) {
  std::vector<std::string> shown;
  std::vector<uint8_t> attrs;
  RunOnMainScreen([&] {
    koba::LinkState = 'K';
    koba::LinkBits = "010";
    // The first drawing still shows CONNECT beside PHASE, and leaves koba::Phasing set. The second
    // shows the blinking " Phasing " in the link field and clears the flag, so the third is back
    // to CONNECT. The notice therefore comes one drawing late, when the protocol field may already
    // say TRAF.
    koba::ProtocolBits = "101";  // PHASE while connected
    koba::DrawStatusLine();
    shown.push_back(host.Text(18, 25, 9) + host.Text(35, 25, 7));
    koba::ProtocolBits = "010";  // the next report: TRAF
    // Two drawings with unchanged bits: the difference between them can come from the flag alone.
    for (int i = 0; i < 2; ++i) {
      koba::DrawStatusLine();
      shown.push_back(host.Text(18, 25, 9) + host.Text(35, 25, 7));
      attrs.push_back(host.Attr(18, 25));
    }
  });
  EXPECT_EQ(shown, (std::vector<std::string>{" CONNECT  PHASE ", " Phasing  TRAF  ",
                                             " CONNECT  TRAF  "}));
  EXPECT_EQ(attrs, (std::vector<uint8_t>{kBlink, kStatus1}));
  EXPECT_FALSE(koba::Phasing);
}

TEST_F(StatusTest, DumbTerminalNotice) {
  RunOnMainScreen([] {
    koba::DumbTerminal = true;
    koba::GotoColRow(5, 5);
    koba::DrawStatusLine();
  });
  // The notice is 31 characters between 22 and 27 blanks, so it replaces the whole row and nothing
  // of the earlier line is left at the sides.
  EXPECT_EQ(host.RowText(25),
            std::string(22, ' ') + "Dumb   Terminal   Back with F10" + std::string(27, ' '));
  EXPECT_EQ(Attrs(1, 25, 80), Same(kError, 80));
  EXPECT_EQ(host.Text(23, 25, 4), "Dumb");
  // Unlike the ordinary line, which shows the cursor again and leaves Status2Attr, this notice
  // leaves the cursor hidden in its old place and Status1 as the current attribute.
  EXPECT_FALSE(host.CursorVisible());
  EXPECT_EQ(host.CursorCol(), 5);
  EXPECT_EQ(koba::CurrentAttr, kStatus1);
}

// --- whether the line, drawn now, would stand on its row as it is (the held report's check)

struct StandsCase {
  // A null state or change is skipped. With no change the row is exactly what DrawStatusLine left,
  // so such a case asks whether a second drawing would give the same row.
  const char* name;
  std::function<void()> state;   // set before the line is drawn
  std::function<void()> change;  // what happens to the row or the state after it is drawn
  bool stands;
};
// GoogleTest finds this by argument lookup, so it has to stay in the namespace of StandsCase.
// Failures then name the case instead of dumping the bytes of the struct.
void PrintTo(const StandsCase& c, std::ostream* os) { *os << c.name; }

class StatusStandsTest : public StatusTest, public ::testing::WithParamInterface<StandsCase> {};

// The check agrees with the drawing: true where drawing the line now would leave its row as it
// is, and then leaves behind what drawing does (the whole screen as the window, Status2Attr,
// the cursor back and shown); false where the row would change, with the row, the cursor and
// the attribute untouched.
TEST_P(StatusStandsTest, TellsWhetherDrawingWouldChangeTheRow) {
  const StandsCase& c = GetParam();
  std::string row_before, row_after, attrs_before, attrs_after;
  // Starts as the wrong answer, so the test fails if the run ends before StatusLineStands has been
  // called.
  bool stands = !c.stands;
  uint8_t attr_after = 0, window_left = 0, window_right = 0;
  RunOnMainScreen([&] {
    koba::Count = 1234;
    if (c.state) c.state();
    koba::DrawStatusLine();
    if (c.change) c.change();
    // Window, cursor, attribute and cursor visibility all get values that drawing the line would
    // not leave behind. After the check each of them shows whether it was touched, which is how
    // the two outcomes are told apart below.
    koba::OutputWindow(3, 4, 60, 10);
    koba::GotoColRow(7, 20);
    koba::CurrentAttr = 0x17;
    koba::CursorOff();
    // The row is read through LastRow, not as 25, because the FiftyRows case moves the status line
    // to row 50.
    row_before = host.RowText(koba::LastRow);
    attrs_before = Attrs(1, koba::LastRow, 80);
    stands = koba::StatusLineStands();
    row_after = host.RowText(koba::LastRow);
    attrs_after = Attrs(1, koba::LastRow, 80);
    // Attribute and window are copied inside the run, right after the check, so that nothing the
    // program does later can alter them.
    attr_after = koba::CurrentAttr;
    window_left = static_cast<uint8_t>(pc::con::WindMinX());
    window_right = static_cast<uint8_t>(pc::con::WindMaxX());
  });
  EXPECT_EQ(stands, c.stands);
  EXPECT_EQ(row_after, row_before) << "the check writes nothing";
  EXPECT_EQ(attrs_after, attrs_before);
  EXPECT_EQ(host.CursorCol(), 7);
  EXPECT_EQ(host.CursorRow(), 20);
  if (c.stands) {
    EXPECT_EQ(attr_after, kStatus2);
    EXPECT_EQ(window_left, 1);
    EXPECT_EQ(window_right, 80);
    EXPECT_TRUE(host.CursorVisible());
  } else {
    EXPECT_EQ(attr_after, 0x17);
    EXPECT_EQ(window_left, 3);
    EXPECT_EQ(window_right, 60);
    EXPECT_FALSE(host.CursorVisible());
  }
}

// Puts up a connected PACTOR link, whose tail holds the buffer count. TheBufferCountMoved relies
// on this: in plain standby a change of Count would not be visible in the row.
void Connected() {
  koba::LinkState = 'K';
  koba::LinkBits = "010";
  koba::ProtocolBits = "010";
  koba::PartnerCall = "DL1ABCDEF";
}

// The setting takes effect through SetTextMode, and the layout must then be drawn anew for the
// taller screen. The ASSERT makes sure the mode was really entered; with 25 rows left in place the
// case would pass without testing what it is named for.
void FiftyRows() {
  koba::Settings.VgaMode = 'y';
  koba::SetTextMode();
  koba::DrawLayout();
  ASSERT_EQ(koba::LastRow, 50);
}

// The pairs of functions decide what is tested. A change that alters what the line would say, such
// as Count going from 1234 to 1235, must give false although the row itself was not touched.
// PhasingWasShown needs no change, as the first drawing uses up the flag and the next would show
// CONNECT. DumbTerminal and ThePortIsLost also expect false with nothing done to the row after the
// drawing.
INSTANTIATE_TEST_SUITE_P(
    States, StatusStandsTest,
    ::testing::Values(
        StandsCase{"PactorStandby", nullptr, nullptr, true},
        StandsCase{"AmtorStandby", [] { koba::OpMode = 'A'; }, nullptr, true},
        StandsCase{"RttyStandby", [] { koba::OpMode = 'B'; koba::LinkBits = "101"; }, nullptr, true},
        StandsCase{"ConnectedWithTheBufferCount", Connected, nullptr, true},
        StandsCase{"Listening", [] { koba::LinkState = 'L'; koba::LinkBits = "110"; }, nullptr, true},
        StandsCase{"WordOutOn", [] { koba::WordOut = true; }, nullptr, true},
        // the fields from " WO Off" on pile up in column 80
        StandsCase{"TransmittingInStandby", [] { koba::Transmitting = true; }, nullptr, true},
        StandsCase{"Calling", [] { koba::LinkState = 'C'; koba::Transmitting = true; koba::PartnerCall = "DK0AB"; },
                   nullptr, true},
        StandsCase{"FiftyRows", FiftyRows, nullptr, true},
        // with the receive file open the line ends at column 79: column 80 is not the line's
        StandsCase{"ReceiveFileOpenAndColumn80Changed", [] { koba::ReceiveFileIsOpen = true; },
                   [] { koba::PutCell(80, koba::LastRow, 'x', 0x07); }, true},
        StandsCase{"OnTheBiosPath", [] { koba::Settings.VideoOutput = 'B'; koba::SetTextMode(); koba::DrawLayout(); },
                   nullptr, true},
        StandsCase{"WithSnowHandling", [] { koba::Settings.CgaSnow = 'y'; koba::SetTextMode(); koba::DrawLayout(); },
                   nullptr, true},
        StandsCase{"AMessageStandsOnTheRow", nullptr, [] { koba::WriteMessageLine("Only in STB mode"); },
                   false},
        StandsCase{"OneAttributeDiffers", nullptr,
                   [] {
                     // The character is read and written back as it was, with another attribute. A
                     // check that compared the text alone would miss this.
                     uint8_t ch, attr;
                     koba::GetCell(40, koba::LastRow, ch, attr);
                     koba::PutCell(40, koba::LastRow, ch, 0x07);
                   },
                   false},
        StandsCase{"TheLastColumnOfTheLineDiffers", nullptr,
                   [] { koba::PutCell(80, koba::LastRow, 'x', kStatus2); }, false},
        StandsCase{"TheBufferCountMoved", Connected, [] { koba::Count = 1235; }, false},
        StandsCase{"TheWordOutModeChanged", nullptr, [] { koba::WordOut = true; }, false},
        StandsCase{"TheReceiveFileWasOpened", nullptr, [] { koba::ReceiveFileIsOpen = true; }, false},
        // phasing is shown once: the line drawn again shows the link state
        StandsCase{"PhasingWasShown",
                   [] { Connected(); koba::Phasing = true; }, nullptr, false},
        StandsCase{"DumbTerminal", [] { koba::DumbTerminal = true; }, nullptr, false},
        StandsCase{"ThePortIsLost", [] { koba::PortLostText = "COM1 went away"; }, nullptr, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the function-key bar

TEST_F(StatusTest, KeyBarCoversTheSeparatorRow) {
  std::vector<std::string> bars;
  std::string restored;
  RunOnMainScreen([&] {
    std::string separator = host.RowText(18);
    koba::ShowKeyBar();
    bars.push_back(host.RowText(18));
    // Puts columns 2 to 79 of the separator row back from save area 5. This gives the old row only
    // if ShowKeyBar saved it there before drawing; the frame characters in columns 1 and 80 are
    // outside the area.
    koba::RestoreArea(5, 2, koba::SeparatorRow, 79, koba::SeparatorRow);
    restored = host.RowText(18) == separator ? "same" : host.RowText(18);
    // The bar is shown a second time with KeyBarShown still set, so ShowKeyBar has to draw
    // regardless of the flag. The F7 entry then reads Fec in place of Unpro.
    koba::OpMode = 'A';
    koba::ShowKeyBar();
    bars.push_back(host.RowText(18));
  });
  EXPECT_EQ(bars[0],
            "\xCC" "F2 Pactor F3 Amtor F4 Rtty  F5 Call F6 List. F7 Unpro F8 CQ F10 Dumb   Term.  "
            "\xB9");
  // Index 46 is column 47, where the F7 entry begins: one frame character and 45 columns for F2 to
  // F6 stand before it.
  EXPECT_EQ(bars[1].substr(46, 10), "F7 Fec   F");
  EXPECT_EQ(restored, "same");
  EXPECT_TRUE(koba::KeyBarShown);
  // Key names and their labels differ in attribute: columns 2 and 62 are the F of F2 and F10,
  // while 4 and 79 lie outside the key names and have the border attribute.
  EXPECT_EQ(host.Attr(2, 18), kStatus2);
  EXPECT_EQ(host.Attr(4, 18), kBorder);
  EXPECT_EQ(host.Attr(62, 18), kStatus2);
  EXPECT_EQ(host.Attr(79, 18), kBorder);
}

TEST_F(StatusTest, NoKeyBarInRttyOrDumbTerminalMode) {
  std::vector<bool> shown;
  RunOnMainScreen([&] {
    // Both calls must leave the flag as Prepare set it and the heading of the separator row in
    // place, which is checked after the run.
    koba::OpMode = 'B';
    koba::ShowKeyBar();
    shown.push_back(koba::KeyBarShown);
    koba::OpMode = 'P';
    koba::DumbTerminal = true;
    koba::ShowKeyBar();
    shown.push_back(koba::KeyBarShown);
  });
  EXPECT_EQ(shown, (std::vector<bool>{false, false}));
  EXPECT_EQ(host.Text(30, 18, 21), " Commands & Transmit ");
}

// --- the help screen

struct HelpRowsCase {
  // k is the row factor: an entry listed for row r stands on screen row r * k. Start mode 3 is the
  // colour text mode and 7 the monochrome one, where asking for the VGA mode still leaves 25 rows
  // and k at 1.
  const char* name;
  uint8_t start_mode;
  char vga;
  int rows;
  int k;
};

class HelpRowsTest : public StatusTest, public ::testing::WithParamInterface<HelpRowsCase> {};

TEST_P(HelpRowsTest, EntriesStandOnMultiplesOfTheRowFactor) {
  const HelpRowsCase& c = GetParam();
  host.SetStartMode(c.start_mode);
  // ShowHelp waits for a key. This one comes at 5000 ms, after the stop at 1000 ms, so the help is
  // still open when the screen is examined.
  host.PressAt(5000, keys::kEnter);
  RunUntil(1000, [&] {
    koba::Settings.VgaMode = c.vga;
    koba::SetTextMode();
    koba::DrawLayout();
    koba::ShowHelp();
  });
  ASSERT_EQ(host.Rows(), c.rows);
  const int k = c.k;
  EXPECT_EQ(host.Text(4, 2 * k, 25), "ALT-F1 - Toggle Help line");
  EXPECT_EQ(host.Text(41, 2 * k, 19), "F2     - Pactor STB");
  EXPECT_EQ(host.Text(41, 3 * k, 28), "ALT-F2 - ptc commands PACTOR");
  EXPECT_EQ(host.Text(4, 12 * k, 28), "F9  - Show PTC 's parameters");
  EXPECT_EQ(host.Text(4, 22 * k, 29), "ALT-7  - Transmit 7plus files");
  // With k = 1 this entry is in row 24, the same row as the key prompt, and ends at column 40,
  // well before the prompt at 55. With k = 2 the entry is in row 48 and the prompt in row 49,
  // since the prompt follows the number of rows and not the factor.
  EXPECT_EQ(host.Text(4, 24 * k, 37), " CTRL-END - Send  Yourcall de mycall ");
  // The expected attributes are taken from the program's variables, because the monochrome case
  // need not use the colour values named at the top.
  EXPECT_EQ(Attrs(4, 24 * k, 37), Same(static_cast<uint8_t>(koba::ErrorAttr), 37));
  EXPECT_EQ(host.Text(55, c.rows - 1, 17), "  Press any key  ");
  EXPECT_EQ(Attrs(55, c.rows - 1, 17), Same(static_cast<uint8_t>(koba::BlinkAttr), 17));
  EXPECT_EQ(host.Text(3, 1, 1), "\xC9");
  EXPECT_EQ(host.Text(77, c.rows, 1), "\xBC");
  EXPECT_EQ(host.Text(1, 2, 2), "\xBA ") << "columns 1 and 2 stay as they were";
  EXPECT_EQ(host.Attr(4, 2 * k), koba::WindowAttr);
  if (k == 2) {
    // With doubled rows, row 3 falls between the entries of rows 2 and 4. The 73 characters from
    // index 3 are columns 4 to 76, the inside of the frame whose sides are columns 3 and 77.
    EXPECT_EQ(host.RowText(3).substr(3, 73), std::string(73, ' '));
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, HelpRowsTest,
                         ::testing::Values(HelpRowsCase{"TwentyFiveRows", 3, 'n', 25, 1},
                                           HelpRowsCase{"FiftyRows", 3, 'y', 50, 2},
                                           // no room for doubled rows: single rows
                                           HelpRowsCase{"VgaModeOnAMonochromeAdapter", 7, 'y',
                                                        25, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// An expected entry at a column and row factor. The attribute is compared at the first cell of the
// entry, so text in a different colour further along would not be noticed.
struct HelpEntry {
  int col, factor;
  std::string text;  // empty: the place stays blank
  uint8_t attr;
};

struct HelpStateCase {
  const char* name;
  char link_state, op_mode;
  bool receive_file;
  const char* disk_log;
  std::vector<HelpEntry> entries;
};

class HelpStateTest : public StatusTest, public ::testing::WithParamInterface<HelpStateCase> {};

TEST_P(HelpStateTest, EntriesFollowTheState) {
  const HelpStateCase& c = GetParam();
  host.PressAt(5000, keys::kEnter);
  RunUntil(1000, [&] {
    // Keeps the screen at single rows, so that the factor of an entry can be used directly as its
    // screen row.
    koba::Settings.VgaMode = 'n';
    koba::LinkState = c.link_state;
    koba::OpMode = c.op_mode;
    koba::ReceiveFileIsOpen = c.receive_file;
    koba::Settings.DiskLog = c.disk_log;
    koba::ShowHelp();
  });
  for (const HelpEntry& e : c.entries) {
    // For a blank place 30 columns are compared, enough to notice an entry that should have gone
    // from there.
    std::string want = e.text.empty() ? std::string(30, ' ') : e.text;
    EXPECT_EQ(host.Text(e.col, e.factor, static_cast<int>(want.size())), want)
        << "row " << e.factor << " col " << e.col;
    EXPECT_EQ(host.Attr(e.col, e.factor), e.attr) << "row " << e.factor << " col " << e.col;
  }
}

// The key that ends a link follows the mode: F2 stops or disconnects in PACTOR, F3 in AMTOR, and
// the entry changes to the error attribute. F5 is offered as a call in column 4 in standby and
// while listening; in the calling and RTTY cases that place is blank and "F5 " appears in column
// 41 instead.
INSTANTIATE_TEST_SUITE_P(
    States, HelpStateTest,
    ::testing::Values(
        HelpStateCase{"PactorStandby", 'S', 'P', false, "OFF",
                      {{41, 2, "F2     - Pactor STB", kWindow},
                       {4, 4, "F3     - Amtor STB", kWindow},
                       {41, 7, "F6  - LISTEN ON", kWindow},
                       {4, 8, "F5     - CALL a station", kWindow},
                       {41, 9, "F7 - Unproto(100 Bd),FEC,Transmit ON", kWindow},
                       {41, 15, "ALT-F  - Write received data in FILE", kWindow},
                       {4, 16, "", kWindow},
                       {4, 17, "ALT-L  - ptc's LOGBOOK", kWindow},
                       {4, 23, " END or DEL -  Change Transmit Direction  ", kError}}},
        HelpStateCase{"PactorCalling", 'C', 'P', false, "OFF",
                      {{41, 2, "F2     - STOP Calling", kError},
                       {4, 4, "F3     - Amtor STB", kWindow},
                       {4, 8, "", kWindow},
                       {41, 8, "F5 ", kWindow}}},
        HelpStateCase{"PactorConnected", 'K', 'P', false, "OFF",
                      {{41, 2, "F2     - DISCONNECT", kError}, {41, 8, "F5 ", kWindow}}},
        HelpStateCase{"AmtorCalling", 'C', 'A', false, "OFF",
                      {{41, 2, "F2     - Pactor STB", kWindow},
                       {4, 4, "F3  - STOP Calling", kError}}},
        HelpStateCase{"AmtorConnected", 'K', 'A', false, "OFF",
                      {{4, 4, "F3  - DISCONNECT", kError}}},
        HelpStateCase{"Listening", 'L', 'P', false, "OFF",
                      {{41, 7, "F6  - LISTEN OFF", kError},
                       {4, 8, "F5     - CALL a station", kWindow}}},
        HelpStateCase{"Unproto", 'U', 'P', false, "OFF",
                      {{41, 9, "F7  - Unproto, FEC, Transmit OFF", kError}}},
        HelpStateCase{"Rtty", 'S', 'B', false, "OFF", {{4, 8, "", kWindow}, {41, 8, "F5 ", kWindow}}},
        HelpStateCase{"FileAndDiskLog", 'S', 'P', true, "ON",
                      {{41, 15, "ALT-F  - Close receive FILE", kError},
                       {4, 16, "ALT-I  - Extra INFO disklog", kWindow},
                       {4, 17, "ALT-L  - disk LOGBOOK", kWindow}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StatusTest, HelpGivesTheScreenBackAfterAKey) {
  std::vector<pc::Cell> before, after;
  uint64_t back_at = 0;
  bool keys_left = true;
  // Both keys arrive at the same moment. F1 closes the help, and the x behind it must be dropped
  // as well, or it would reach the main screen as typed text.
  host.PressAt(3000, keys::F(1));
  host.PressAt(3000, keys::Char('x'));
  auto cells = [&] {
    std::vector<pc::Cell> v;
    // At counts from 0, unlike host.Text and host.Attr, which count from 1. Whole cells are
    // collected, so a wrong attribute counts as much as a wrong character.
    for (int r = 0; r < 25; ++r)
      for (int c = 0; c < 80; ++c) v.push_back(host.Screen().At(c, r));
    return v;
  };
  RunOnMainScreen([&] {
    // The status line is drawn first so that row 25, which the help frame covers, has contents
    // that can be lost.
    koba::DrawStatusLine();
    koba::GotoColRow(12, 20);
    before = cells();
    koba::ShowHelp();
    back_at = host.NowMs();
    after = cells();
    keys_left = pc::KeyPressed();
  });
  EXPECT_TRUE(before == after);
  EXPECT_EQ(back_at, 3100u) << "100 ms after the key";
  EXPECT_FALSE(keys_left) << "the key and what followed it are read and dropped";
  EXPECT_EQ(host.CursorCol(), 12);
  EXPECT_EQ(host.CursorRow(), 20);
  EXPECT_EQ(koba::CurrentAttr, 0x1F);
}

// --- the title window

TEST_F(StatusTest, TitleStaysThreeDisplayTimes) {
  uint64_t gone_at = 0;
  std::string before, after;
  Run([&] {
    // Row 12 lies inside the title window, which spans rows 10 to 15, so the row of # shows
    // whether the covered part is put back.
    koba::WriteAt(1, 12, 0x07, std::string(80, '#'));
    before = host.RowText(12);
    koba::Settings.DisplayTime = 2000;
    koba::ShowTitle();
    gone_at = host.NowMs();
    after = host.RowText(12);
  });
  // Three times the DisplayTime of 2000 ms. No key is queued, so the title runs its full time.
  EXPECT_EQ(gone_at, 6000u);
  EXPECT_EQ(after, before) << "the covered rectangle comes back";
}

TEST_F(StatusTest, TitleWindowLayout) {
  // 3000 ms is halfway through the 6000 ms the title stays with this setting, so the window is
  // certain to be open at the stop.
  RunUntil(3000, [] {
    koba::Settings.DisplayTime = 2000;
    koba::ShowTitle();
  });
  EXPECT_EQ(host.Text(27, 12, 17), "KOBA program V2.6");
  EXPECT_EQ(Attrs(27, 12, 17), Same(kInput, 17));
  EXPECT_EQ(host.Text(55, 14, 16), " Any key please ");
  EXPECT_EQ(Attrs(55, 14, 16), Same(kBlink, 16));
  EXPECT_EQ(host.Text(5, 10, 1), "\xC9");
  EXPECT_EQ(host.Text(75, 15, 1), "\xBC");
  EXPECT_EQ(host.Attr(6, 11), kWindow);
  EXPECT_FALSE(host.CursorVisible());
}

TEST_F(StatusTest, AKeyEndsTheTitleAndIsConsumed) {
  host.PressAt(1500, keys::F(5));
  uint64_t gone_at = 0;
  bool left = true;
  Run([&] {
    koba::Settings.DisplayTime = 2000;
    koba::ShowTitle();
    gone_at = host.NowMs();
    // An extended key is delivered as a zero byte and a scan code. If the title read one byte, the
    // second would still be waiting here and be taken for a key by the next reader.
    left = pc::KeyPressed();
  });
  EXPECT_EQ(gone_at, 1500u);
  EXPECT_FALSE(left) << "both bytes of the extended key are read";
}

// --- the date

struct DateCase {
  pc::DateTime time;
  std::string text;
};

class DateTextTest : public StatusTest, public ::testing::WithParamInterface<DateCase> {};

// Month and day must be padded to two digits: month 3 and day 5 give "05.03.1996". Values that
// differ also show that the two are not swapped.
TEST_P(DateTextTest, IsDayMonthYear) {
  // The clock has to be set before the run, since DateText reads the date from inside it.
  host.SetStartTime(GetParam().time);
  std::string text;
  Run([&] { text = koba::DateText(); });
  EXPECT_EQ(text, GetParam().text);
}

// The cases are named by their year, so a further case needs a year not used yet, as GoogleTest
// requires unique names.
INSTANTIATE_TEST_SUITE_P(Days, DateTextTest,
                         ::testing::Values(DateCase{{1996, 3, 5, 0, 23, 59, 59, 0}, "05.03.1996"},
                                           DateCase{{2026, 12, 22, 0, 8, 0, 0, 0}, "22.12.2026"}),
                         [](const auto& info) { return std::to_string(info.param.time.year); });

// --- inside the running program

TEST(StatusInProgram, TitleAtStartUp) {
  // Here the whole program runs from its start, without the fixture's Prepare, so this shows that
  // the start-up really puts up the title tested above.
  coretest::CoreRun title;
  title.host.StopAt(5900);
  title.Go();
  EXPECT_EQ(title.host.Text(27, 12, 17), "KOBA program V2.6");
}

TEST(StatusInProgram, SplitScreenWithTheStandbyLineAfterTheSetUp) {
  // The stop condition looks at columns 70 to 80, the last field of the standby line. The fields
  // are drawn from left to right, so once this text stands there the rest of the row is complete.
  coretest::CoreRun standby;
  // The first status report is followed by the standby signal, then the line is drawn
  // field by field (taking the link text flushes the controller's input meanwhile).
  standby.host.StopWhen([&] { return standby.host.Text(70, 25, 11) == " KOBA V2.6 "; });
  // Bounds the run in case the line never appears. The ASSERT below then reports how the run
  // ended, instead of the row being compared on an unfinished screen.
  standby.host.SetTimeLimit(20000);
  testhost::RunResult r = standby.Go();
  ASSERT_EQ(r.end, testhost::RunResult::End::kStopped) << r.Describe();
  EXPECT_LT(r.at_ms, 12000u);
  EXPECT_EQ(standby.host.RowText(25), " F1=Help  PACTOR    STB   " + std::string(8, ' ') +
                                          " IDLE  " + std::string(8, ' ') + " WO Off" +
                                          kStandbyTail);
  EXPECT_EQ(standby.host.Text(30, 18, 21), " Commands & Transmit ");
  // The place where the title stood must be free of it again, so the stop came after the title had
  // been taken down.
  EXPECT_EQ(standby.host.Text(27, 12, 17).find("KOBA"), std::string::npos) << "the title is gone";
}

}  // namespace
