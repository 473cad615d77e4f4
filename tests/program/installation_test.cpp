// The installation screen: its panel, the commands and prompts, the port closed while it waits,
// the save, and what leaving it sets anew; and the whole program taking KOBA.INI's values.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "config/installation.h"
#include "config/settings.h"
#include "core/startup.h"
#include "files/scrollback.h"
#include "host/test/keys.h"
#include "link/serial_port.h"
#include "pc/console.h"
#include "program/core_fixture.h"
#include "program/ini_fixture.h"
#include "program/screen_fixture.h"
#include "screen/line_input.h"
#include "screen/text_windows.h"
#include "screen/video.h"

namespace {

using koba::Settings;
using testhost::Visible;
namespace keys = testhost::keys;

// Fixture for tests that run the installation screen from opening to leaving. Install returns only
// once the screen has ended, so keys and host.At callbacks have to be queued before it is called,
// and the last key has to be one that leaves the screen.
class InstallTest : public screentest::ScreenTest {
 protected:
  // The main screen as the set-up leaves it, then the installation screen until it ends.
  void Install(const std::function<void()>& before = [] {}) {
    Run([&] {
      OpenCom1();
      koba::DrawLayout();
      before();
      // Set after before(), which may write to the screen and move the cursor; the Esc test
      // expects to find the cursor at exactly this place again.
      koba::GotoColRow(5, 20);
      koba::InstallationScreen();
    });
  }
  // Types at virtual times: each text 100 ms after the one before, from 100 ms on.
  void TypeSteps(const std::vector<std::string>& steps) {
    // Five steps come at 100, 200, 300, 400 and 500 ms. An empty text types nothing but still uses
    // up its 100 ms, which widens the gap between its neighbours.
    uint64_t at = 100;
    for (const auto& s : steps) {
      host.TypeAt(at, s);
      at += 100;
    }
  }
  // The callback keeps a reference to `into`, so the string must outlive the run; the row is
  // copied. The text is the one on screen at the moment the callback fires.
  std::function<void()> Look(std::string& into, int row) {
    return [this, &into, row] { into = host.RowText(row); };
  }
};

// A text expected on the panel, with column and row counted from 1.
struct Cell {
  int col, row;
  std::string text;
};

TEST_F(InstallTest, PanelShowsEveryValueAtItsPlace) {
  // 26 entries let the screen rows 1-25 serve as indexes; entry 0 stays empty.
  std::vector<std::string> rows(26);
  uint8_t blink = 0, error = 0, input = 0, window = 0;
  // Everything is copied while the screen waits for a key, because leaving it with Esc at 1000 ms
  // puts the former picture back.
  host.At(500, [&] {
    for (int r = 1; r <= 25; ++r) rows[r] = host.RowText(r);
    blink = host.Attr(30, 11);
    error = host.Attr(23, 11);
    input = host.Attr(24, 6);
    window = host.Attr(6, 8);
  });
  host.PressAt(1000, keys::kEsc);
  Install();
  const std::vector<Cell> cells = {
      {17, 2, " KOBA V2.6  Installation of new parameters "},
      {11, 8, "$3F8"}, {18, 8, "4"}, {11, 9, "$2F8"}, {18, 9, "3"}, {11, 11, "$2E8"},
      {8, 12, "V24-COMx: 1"}, {24, 6, "Baudrate  :9600"}, {35, 7, "8"}, {35, 8, "n"},
      {35, 9, "1"}, {23, 11, " ScrollBackbuffer "}, {31, 12, "32768"}, {8, 15, "OFF"},
      {24, 15, "NONE"}, {24, 18, "OFF"}, {54, 8, "R"}, {54, 9, "n"}, {45, 10, "Line len:67"},
      {54, 11, "5"}, {72, 6, "2000"}, {72, 7, "10"}, {72, 8, "25"}, {72, 9, "10"},
      {72, 12, "m"}, {72, 13, "500"}, {72, 16, "Hello"}, {72, 17, "User"},
      {45, 15, " Save "}, {45, 16, "KOBA.INI"}, {4, 19, "* = change in KOBA.INI"},
      {41, 21, " Stop with  ESC. "}, {4, 22, "Your choice :"}};
  // Columns count from 1 and the string from 0, so column 17 starts at index 16. Only the length
  // of the expected text is compared; what follows it in the row is not looked at.
  for (const Cell& c : cells)
    EXPECT_EQ(rows[c.row].substr(c.col - 1, c.text.size()), c.text) << c.col << "," << c.row;
  EXPECT_EQ(rows[1][1], '\xC9') << "the frame on columns 2-79";
  // Attributes hold the background in the high digit and the foreground in the low one: 0xF4 is
  // 0x74 with the blink bit 0x80 added, 0x4F is white on red, 0x1E yellow on blue and 0x1F white
  // on blue.
  EXPECT_EQ(blink, 0xF4);
  EXPECT_EQ(error, 0x4F);
  EXPECT_EQ(input, 0x1E);
  EXPECT_EQ(window, 0x1F);
}

TEST_F(InstallTest, EscAtOnceClosesAndReopensThePortAndRestoresTheScreen) {
  std::string before_rows, panel_row;
  // Starts as true so that the test also fails if the callback at 500 ms never runs.
  bool open_while_waiting = true;
  host.At(500, [&] {
    open_while_waiting = koba::PortIsOpen();
    panel_row = host.RowText(2);
  });
  host.PressAt(1000, keys::kEsc);
  std::vector<std::string> before(25), after(25);
  uint16_t mode_before = 0;
  // The picture is taken after the layout and a line of text are drawn, just before the screen
  // opens. Row 25 is left out here and checked by itself at the end, as the status line is drawn
  // anew.
  Install([&] {
    koba::WriteAt(3, 5, 0x70, "received text");
    for (int r = 1; r < 25; ++r) before[r] = host.RowText(r);
    mode_before = pc::con::LastMode();
  });
  for (int r = 1; r < 25; ++r) EXPECT_EQ(host.RowText(r), before[r]) << "row " << r;
  EXPECT_NE(panel_row.find("Installation of new parameters"), std::string::npos);
  EXPECT_FALSE(open_while_waiting);
  EXPECT_TRUE(koba::PortIsOpen());
  EXPECT_EQ(pc::con::LastMode(), mode_before);
  EXPECT_EQ(host.CursorCol(), 5);
  EXPECT_EQ(host.CursorRow(), 20);
  EXPECT_NE(host.RowText(25).find("F1=Help"), std::string::npos) << "the status line redrawn";
}

struct LineLengthCase {
  const char* name;
  std::string entry;
  int expected;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of the bytes of the struct.
void PrintTo(const LineLengthCase& c, std::ostream* os) { *os << c.name; }

class LineLengthTest : public InstallTest, public ::testing::WithParamInterface<LineLengthCase> {};

// A rejected entry is asked again; the empty entry after it keeps the value.
TEST_P(LineLengthTest, TakesOnlyTenToSeventyEightInFiveCharacters) {
  // For a refused entry the first Enter ends it, the second answers the repeated question with
  // nothing, and Esc leaves. After an accepted entry the second Enter must change nothing.
  host.Type("i" + GetParam().entry + "\r\r\x1B");
  Install();
  EXPECT_EQ(Settings.LineLength, GetParam().expected);
}

// The edges are 10 and 78. The range is checked before the fraction is cut: 78.5 is refused
// although 78 would fit, while 10.5 becomes 10. 010.00 is worth 10 but has six characters, so 67
// stays.
INSTANTIATE_TEST_SUITE_P(Entries, LineLengthTest,
                         ::testing::Values(LineLengthCase{"Nine", "9", 67},
                                           LineLengthCase{"SeventyNine", "79", 67},
                                           LineLengthCase{"AboveTheTop", "78.5", 67},
                                           LineLengthCase{"SixCharacters", "010.00", 67},
                                           LineLengthCase{"Letters", "ab", 67},
                                           LineLengthCase{"FractionCut", "10.5", 10},
                                           LineLengthCase{"Top", "78", 78}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstallTest, SmallerScrollbackIsShownWithoutATrailingDigit) {
  host.Type("b4096\r");
  std::string row12;
  host.At(1000, Look(row12, 12));
  host.PressAt(2000, keys::kEsc);
  Install();
  EXPECT_EQ(Settings.ScrollbackSize, 4096);
  // Two blanks follow the number: the five digits of 32768 stood here before, and without
  // overwriting the last one the panel would read 40968.
  EXPECT_EQ(row12.substr(30, 6), "4096  ");
  EXPECT_EQ(row12.substr(71, 1), "m") << "Bell/Morse on the same row untouched";
}

TEST_F(InstallTest, ScrollbackEntryEmptyKeepsTheSizeButEmptiesTheBuffer) {
  host.Type("b\r\x1B");
  // A count other than zero makes the emptying visible.
  Install([] { koba::Count = 100; });
  EXPECT_EQ(Settings.ScrollbackSize, 32768);
  EXPECT_EQ(koba::Count, 0);
}

TEST_F(InstallTest, AnswerBackIsAskedUntilOnOrOff) {
  std::string asked_again;
  // The refused entry ends at 200 ms and ON comes at 400 ms, so the look at 250 ms sees the
  // repeated question. It offers the refused text, in capitals, as the present value.
  TypeSteps({"a", "xyz\r", "", "on\r", "\x1B"});
  host.At(250, Look(asked_again, 22));
  Install();
  EXPECT_EQ(Settings.AutoAnswerBack, "ON");
  EXPECT_NE(asked_again.find("Automatic Answer Back (ON/OFF) <XYZ>?"), std::string::npos)
      << asked_again;
}

TEST_F(InstallTest, DiskLogKeepsWhatWasTypedUntilOnOrOff) {
  // The Esc at 300 ms meets the question that MAYBE left open; the one at 500 ms, after OFF was
  // taken, leaves the screen.
  TypeSteps({"d", "maybe\r", "\x1B", "off\r", "\x1B"});
  Install();
  EXPECT_EQ(Settings.DiskLog, "OFF");
}

// The own call goes into the controller's "Myc" command: the prompt takes 8 characters, and
// neither a control character nor a DEL.
TEST_F(InstallTest, OwnCallTakesEightTextCharacters) {
  std::string prompt;
  // The literal is split after \x7F because the letters abc are hex digits and would be read as
  // part of the escape. Without DEL and \x01 the first eight characters are dl1abc/p, and 123
  // finds no room. Enter comes at 300 ms, so the look at 250 ms still sees the prompt.
  TypeSteps({"c", "dl1\x7F" "abc\x01/p123", "\r", "\x1B"});
  host.At(250, Look(prompt, 22));
  Install();
  EXPECT_EQ(Settings.MyCall, "DL1ABC/P");
  EXPECT_NE(prompt.find("Your Call  <Hello>?DL1ABC/P"), std::string::npos) << prompt;
  EXPECT_EQ(prompt.find("DL1ABC/P1"), std::string::npos) << "a key past the bound is not echoed";
}

// One key sequence and the condition that must hold afterwards; `check` is a function so that it
// reads Settings after the run, not when the table is built.
struct ChoiceCase {
  const char* name;
  std::string keys;
  std::function<bool()> check;
};
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class ChoiceTest : public InstallTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(ChoiceTest, TakesTheKeyInItsCase) {
  // Each sequence has to finish its own prompt, so that the Esc added here reaches the screen's
  // command prompt.
  host.Type(GetParam().keys + "\x1B");
  Install();
  EXPECT_TRUE(GetParam().check());
}

// Single-key answers need no Enter, and the stored case belongs to the setting, not to the key: b
// gives 'B' for the video output, B gives 'b' for the signal. Where an entry is refused, a further
// Enter keeps the old value, as with 4001 leaving 500.
INSTANTIATE_TEST_SUITE_P(
    Keys, ChoiceTest,
    ::testing::Values(
        ChoiceCase{"BiosAsLowerCase", "rb", [] { return Settings.VideoOutput == 'B'; }},
        ChoiceCase{"SnowBlank", "g ", [] { return Settings.CgaSnow == ' '; }},
        ChoiceCase{"SnowRefusesX", "gx\r", [] { return Settings.CgaSnow == 'n'; }},
        ChoiceCase{"BellAsCapital", "MB", [] { return Settings.SignalKind == 'b'; }},
        ChoiceCase{"FrequencyTop", "f4000\r", [] { return Settings.SignalFrequency == 4000; }},
        ChoiceCase{"FrequencyTooHigh", "f4001\r\r", [] { return Settings.SignalFrequency == 500; }},
        ChoiceCase{"DisplayTimeZeroRefused", "y0\r\r", [] { return Settings.DisplayTime == 2000; }},
        ChoiceCase{"TxWindowTop", "w20\r", [] { return Settings.TxWindowRows == 20; }},
        ChoiceCase{"SelCall", "lDLAB\r", [] { return Settings.MySelCall == "DLAB"; }},
        ChoiceCase{"EditorKeepsItsCase", "e/usr/bin/vi\r",
                   [] {
                     // The command is derived from the path, so both have to change together.
                     return Settings.EditorPath == "/usr/bin/vi" &&
                            Settings.EditorCommand == "/c /usr/bin/vi";
                   }},
        // Control characters never reach a setting, so no saved line can be split or cut.
        ChoiceCase{"CallWithoutControlCharacters", "cdl\x01\n1\x1A" "ab\t\r",
                   [] { return Settings.MyCall == "DL1AB"; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstallTest, VgaYesSwitchesToFiftyRowsOnLeavingAndNoDoesNotSwitchBack) {
  host.Type("vy\x1B");
  Install();
  EXPECT_EQ(koba::LastRow, 50);
  host.Type("vn\x1B");
  // Runs the screen alone on the same host: Install would open the port and draw the layout again,
  // while this run has to start from the 50 rows the first one left.
  testhost::RunResult r = host.Run([] { koba::InstallationScreen(); });
  ASSERT_EQ(r.end, testhost::RunResult::End::kReturned) << r.Describe();
  EXPECT_EQ(Settings.VgaMode, 'n');
  EXPECT_EQ(koba::LastRow, 50);
}

TEST_F(InstallTest, ColourScreenUsedSetsTheModeAnewAndClearsBothWindows) {
  host.Type("oq\x1B");
  // Written in 0x07 so that the 0x70 found later can only come from clearing the window, not from
  // this text.
  Install([] { koba::WriteAt(3, 5, 0x07, "received text"); });
  EXPECT_EQ(host.Text(3, 5, 13), std::string(13, ' '));
  EXPECT_EQ(host.Attr(3, 5), 0x70) << "the receive window in ReceiveAttr";
  EXPECT_EQ(host.Attr(3, koba::SeparatorRow + 1), 0x1F) << "the transmit window in TransmitAttr";
  EXPECT_NE(host.Char(1, 1), 0xC9) << "the new text mode cleared the frame";
  EXPECT_EQ(koba::CurrentAttr, 0x1F);
}

TEST_F(InstallTest, SaveWritesTheFileAndKeepsThePanel) {
  std::string message, title, row16;
  TypeSteps({"cdl5abc\r", "s"});
  host.At(400, [&] {
    message = host.RowText(25);
    title = host.RowText(2);
    row16 = host.RowText(16);
  });
  // The message appears at about 200 ms and stays for the built-in display time of 2000 ms; Esc
  // comes well after that.
  host.PressAt(3000, keys::kEsc);
  Install();
  EXPECT_NE(message.find("The configuration of the programm is saved in koba.ini!"),
            std::string::npos)
      << message;
  EXPECT_NE(title.find("Installation of new parameters"), std::string::npos);
  EXPECT_EQ(row16.substr(71, 6), "DL5ABC");
  // Compares the whole file, so the other 38 lines and the CR LF line ends must be unchanged as
  // well.
  EXPECT_EQ(host.ReadFile("KOBA.INI"), initest::IniWith(38, "DL5ABC"));
}

// --- the whole program

struct FirstScreenCase {
  const char* name;
  std::string answer_back;
  bool wru_off_sent;
};
void PrintTo(const FirstScreenCase& c, std::ostream* os) { *os << c.name; }

class FirstScreenTest : public ::testing::TestWithParam<FirstScreenCase> {};

TEST_P(FirstScreenTest, FileValuesHoldFromTheStart) {
  coretest::CoreRun run;
  std::vector<std::string> lines = initest::BuiltInLines();
  lines[16] = "8";                 // TxWindowRows
  lines[25] = "23";                // ReceiveAttr
  lines[35] = GetParam().answer_back;
  lines[37] = "DL1XYZ";
  // The file must exist before Go, since the program reads it as it starts.
  run.host.WriteFile("KOBA.INI", initest::IniText(lines));
  run.host.StopAt(coretest::kSetUpEndMs + 2000);
  run.Go();
  const std::string sent = run.SentTextFrom(0, true);
  EXPECT_NE(sent.find("Myc DL1XYZ\r"), std::string::npos) << Visible(sent);
  // Compares two truth values, so the text must be present in one case and absent in the other.
  EXPECT_EQ(sent.find("\x1BWRU OFF\r") != std::string::npos, GetParam().wru_off_sent)
      << Visible(sent);
  EXPECT_NE(run.host.RowText(1).find("DL1XYZ"), std::string::npos) << run.host.RowText(1);
  // 25 - 2 - 8 is row 15, which leaves rows 16-23 for transmitting and two rows below them. 0xCC
  // is the code page 437 character that joins the separator to the left frame.
  EXPECT_EQ(run.host.Char(1, 25 - 2 - 8), 0xCC) << "the separator above 8 transmit rows";
  EXPECT_EQ(run.host.Attr(3, 3), 23);
}

INSTANTIATE_TEST_SUITE_P(AnswerBack, FirstScreenTest,
                         ::testing::Values(FirstScreenCase{"Off", "OFF", false},
                                           FirstScreenCase{"On", "ON", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AltC, NewCallIsSavedAndSentAtTheNextSetUp) {
  coretest::CoreRun run;
  // Alt-C opens the screen half a second after the set-up. The save at 1500 ms shows its message
  // for 2000 ms, Esc follows at 5000 ms, and stopping at 12000 ms leaves 7 seconds for the second
  // set-up.
  run.host.PressAt(coretest::kSetUpEndMs + 500, keys::Alt('c'));
  run.host.TypeAt(coretest::kSetUpEndMs + 1000, "cdl2new\r");
  run.host.TypeAt(coretest::kSetUpEndMs + 1500, "s");
  run.host.PressAt(coretest::kSetUpEndMs + 5000, keys::kEsc);
  run.host.StopAt(coretest::kSetUpEndMs + 12000);
  run.Go();
  // Only bytes from the Esc on count, which shows that the new call goes out after the screen is
  // left.
  const std::string later = run.SentTextFrom(coretest::kSetUpEndMs + 5000, true);
  EXPECT_NE(later.find("Myc DL2NEW\r"), std::string::npos) << Visible(later);
  EXPECT_EQ(run.host.ReadFile("KOBA.INI"), initest::IniWith(38, "DL2NEW"));
  // One reset for the set-up at the start and one for the set-up after the screen.
  EXPECT_EQ(run.peer.resets, 2u);
}

}  // namespace
