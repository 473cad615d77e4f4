// The line editor, the field prompts, tab expansion and the number formatters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/keyboard.h"
#include "program/screen_fixture.h"
#include "screen/line_input.h"

namespace {

using pc::KeyEvent;
using screentest::ScreenTest;
namespace keys = testhost::keys;

// Feeds scripted keystrokes to the line editor and the field prompts, then checks the value they
// give back, the characters on the emulated screen and the cursor. Each test queues its keys
// first, runs the code under test inside Run, copies what it needs into locals there and checks
// them afterwards. Where a body ends by asking pc::KeyPressed, a key still waiting means the
// prompt stopped too early. The tab and number formatters at the end are called directly, without
// a screen.
std::vector<KeyEvent> Typed(const std::string& text) {
  std::vector<KeyEvent> out;
  for (char c : text) {
    switch (c) {
      case '\r': out.push_back(keys::kEnter); break;
      case '\b': out.push_back(keys::kBackspace); break;
      case 27: out.push_back(keys::kEsc); break;
      case '\t': out.push_back(keys::kTab); break;
      default: out.push_back(keys::Char(static_cast<uint8_t>(c)));
    }
  }
  return out;
}

// The left operand is taken by value, so it can be extended and returned without touching the
// caller's list. This lets one case mix function keys with typed text.
std::vector<KeyEvent> operator+(std::vector<KeyEvent> a, const std::vector<KeyEvent>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class LineTest : public ScreenTest {
 protected:
  // Appends to the host's key queue in order. Call it before Run, so that the reading code finds
  // its input waiting.
  void Press(const std::vector<KeyEvent>& keys) {
    for (const KeyEvent& k : keys) host.Press(k);
  }
};

// --- ReadLine

struct ReadLineCase {
  const char* name;
  std::vector<KeyEvent> keys;
  bool keep_case;
  // When false, the cases expect the field blank after Enter; when true, the text stays. The
  // cursor ends behind the typed text either way.
  bool colours_changed;
  std::string result;
  std::string field;  // columns 10-19 of row 5 afterwards
  // Ten plus the number of characters left in the line, as the field starts at column 10: "abx",
  // backspace, "c" leaves three, so 13.
  int cursor_col;
};

// LineTest already derives from a test fixture, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second ::testing::Test base.
class ReadLineTest : public LineTest, public ::testing::WithParamInterface<ReadLineCase> {};

TEST_P(ReadLineTest, EditsTheLineAtTheCursor) {
  const ReadLineCase& c = GetParam();
  Press(c.keys);
  std::string result;
  // Starts as true so that a body which never gets past ReadLine fails the check below.
  bool left = true;
  Run([&] {
    koba::ColoursChanged = c.colours_changed;
    koba::CurrentAttr = 0x1E;
    koba::GotoColRow(10, 5);
    result = koba::ReadLine(c.keep_case);
    left = pc::KeyPressed();
  });
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(host.Text(10, 5, 10), c.field);
  EXPECT_EQ(host.CursorCol(), c.cursor_col);
  EXPECT_EQ(host.CursorRow(), 5);
  EXPECT_FALSE(left) << "every key was read";
}

// Backspace stops at the start of the field: in "ab", three backspaces, "c", the third has nothing
// to remove and "c" lands in column 10, leaving the cursor at 11. A tab counts as one character
// and one screen cell here; it is not expanded.
INSTANTIATE_TEST_SUITE_P(
    Keys, ReadLineTest,
    ::testing::Values(
        ReadLineCase{"CapitalsAndBackspace", Typed("abx\bc\r"), false, false, "ABC",
                     std::string(10, ' '), 13},
        ReadLineCase{"StaysVisibleAfterColoursChanged", Typed("abx\bc\r"), false, true, "ABC",
                     "ABC       ", 13},
        ReadLineCase{"FileNamesKeepTheirCase", Typed("Rx.Txt\r"), true, true, "Rx.Txt",
                     "Rx.Txt    ", 16},
        ReadLineCase{"BackspaceFirstDoesNothing", Typed("\b\bq\r"), false, true, "Q",
                     "Q         ", 11},
        ReadLineCase{"BackspaceBackToTheStart", Typed("ab\b\b\bc\r"), false, true, "C",
                     "C         ", 11},
        ReadLineCase{"FunctionAndCursorKeysIgnored",
                     std::vector<KeyEvent>{keys::F(1), keys::kLeft} + Typed("a") +
                         std::vector<KeyEvent>{keys::kDel, keys::Alt('x')} + Typed("b\r"),
                     false, true, "AB", "AB        ", 12},
        ReadLineCase{"TabIsKeptAndEchoed", Typed("a\tb\r"), false, true, "A\tB",
                     "A\tB       ", 13},
        ReadLineCase{"EmptyLine", Typed("\r"), false, false, "", std::string(10, ' '), 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineTest, EscReturnsNothingAndLeavesTheTextOnScreen) {
  // The literal is split because a hex escape takes every hex digit that follows, and "c" and "d"
  // would be read as part of it.
  Press(Typed("ab\x1b" "cd\r"));
  // A value ReadLine would not give, so the empty string checked below must have come from the
  // call.
  std::string result = "unset";
  uint8_t next = 0;
  Run([&] {
    koba::GotoColRow(10, 5);
    result = koba::ReadLine();
    next = pc::ReadKey();
  });
  EXPECT_EQ(result, "");
  EXPECT_EQ(host.Text(10, 5, 3), "AB ");
  EXPECT_EQ(next, 'c') << "the keys after Esc are not read";
}

TEST_F(LineTest, KeepsAtMost255Characters) {
  Press(Typed(std::string(260, 'x') + "\r"));
  std::string result;
  Run([&] {
    koba::OutputWindow(1, 1, 80, 10);
    koba::ColoursChanged = true;
    result = koba::ReadLine();
  });
  EXPECT_EQ(result, std::string(255, 'X'));
  // 260 is 3 x 80 + 20, so the last twenty echoes fill columns 1-20 of row 4. If the echo stopped
  // at 255 characters, only fifteen would stand there.
  EXPECT_EQ(host.Text(1, 4, 20), std::string(20, 'X')) << "all 260 are echoed";
}

// --- the field prompts

struct NumberCase {
  const char* name;
  std::string typed;
  // Both limits are themselves valid entries.
  uint16_t lowest, highest;
  uint8_t value;
};

class PromptNumberTest : public LineTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(PromptNumberTest, TakesOnlyAValidEntry) {
  Press(Typed(GetParam().typed));
  // This value appears between the angle brackets of the prompt and is what must remain when no
  // entry is accepted.
  uint8_t field = 100;
  bool left = true;
  Run([&] {
    koba::PromptNumber(5, 7, field, "Line length", GetParam().lowest, GetParam().highest);
    left = pc::KeyPressed();
  });
  EXPECT_EQ(field, GetParam().value);
  EXPECT_FALSE(left) << "a rejected entry asks again";
  EXPECT_EQ(host.Text(5, 7, 19), "Line length <100>? ") << "the value as it was when asked";
  EXPECT_FALSE(host.CursorVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Entries, PromptNumberTest,
    ::testing::Values(NumberCase{"TooHighAsksAgain", "1000\r45\r", 30, 255, 45},
                      NumberCase{"FractionIsCut", "45.9\r", 30, 255, 45},
                      NumberCase{"EmptyKeeps", "\r", 30, 255, 100},
                      NumberCase{"Exponent", "4e1\r", 30, 255, 40},
                      NumberCase{"Lowest", "30\r", 30, 255, 30},
                      NumberCase{"BelowBeforeRounding", "29.9\r\r", 30, 255, 100},
                      NumberCase{"AboveBeforeRounding", "255.5\r\r", 30, 255, 100},
                      NumberCase{"SixCharactersTooLong", "45.000\r50\r", 30, 255, 50},
                      NumberCase{"NotANumber", "4x\r\r", 30, 255, 100},
                      NumberCase{"Negative", "-5\r\r", 0, 255, 100}),
    [](const auto& info) { return std::string(info.param.name); });

// 19200 is 75 x 256, so storing it through a single byte would leave 0. Its five digits also show
// that five characters are still accepted.
TEST_F(LineTest, PromptNumberFillsASixteenBitField) {
  Press(Typed("19200\r"));
  uint16_t field = 9600;
  Run([&] { koba::PromptNumber(1, 1, field, "Baud", 110, 57600); });
  EXPECT_EQ(field, 19200);
}

struct ChoiceCase {
  const char* name;
  std::string typed;
  koba::CaseRule rule;
  std::string allowed;
  char value;
};

class PromptChoiceTest : public LineTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(PromptChoiceTest, TakesAnAllowedCharacterInItsCase) {
  Press(Typed(GetParam().typed));
  // Not in any of the allowed sets, so finding it afterwards proves that the field was left alone.
  char field = '?';
  bool left = true;
  Run([&] {
    koba::PromptChoice(5, 7, field, GetParam().rule, "VGA mode", GetParam().allowed);
    left = pc::KeyPressed();
  });
  EXPECT_EQ(field, GetParam().value);
  EXPECT_FALSE(left);
  EXPECT_EQ(host.Text(5, 7, 13), "VGA mode <?>?");
  EXPECT_FALSE(host.CursorVisible());
}

// One key settles the prompt, without Enter. The key is matched after its case is changed: "Y"
// under the Lower rule is found in "yn" as 'y'. A key outside the set, such as "x", is dropped and
// the next one is read.
INSTANTIATE_TEST_SUITE_P(
    Keys, PromptChoiceTest,
    ::testing::Values(ChoiceCase{"UpperTypedForLower", "Y", koba::CaseRule::Lower, "yn", 'y'},
                      ChoiceCase{"NotAllowedAsksAgain", "xn", koba::CaseRule::Lower, "yn", 'n'},
                      ChoiceCase{"LowerTypedForUpper", "b", koba::CaseRule::Upper, "RB", 'B'},
                      ChoiceCase{"BlankStaysBlank", " ", koba::CaseRule::Lower, "yn ", ' '},
                      ChoiceCase{"EnterLeavesIt", "\r", koba::CaseRule::Lower, "yn", '?'},
                      ChoiceCase{"EscLeavesIt", "\x1b", koba::CaseRule::Lower, "yn", '?'}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineTest, PromptChoiceIgnoresExtendedKeys) {
  host.Press(keys::F(3));  // scan 3Dh would read as '=' if it were taken as a character
  Press(Typed("y"));
  char field = 'n';
  // With '=' among the allowed characters, F3 taken by its scan code would be accepted and end the
  // prompt before "y" was read.
  Run([&] { koba::PromptChoice(1, 1, field, koba::CaseRule::Lower, "Snow", "yn="); });
  EXPECT_EQ(field, 'y');
}

struct TextCase {
  const char* name;
  std::string typed;
  bool keep_case;
  std::string result;
};

class PromptTextTest : public LineTest, public ::testing::WithParamInterface<TextCase> {};

// The new text comes back as the return value, and the caller's current text is returned when
// nothing was entered. Esc after "vi" counts as nothing entered, like a bare Enter.
TEST_P(PromptTextTest, AnEmptyEntryKeepsTheCurrentText) {
  Press(Typed(GetParam().typed));
  std::string result;
  Run([&] { result = koba::PromptText(3, 4, "Editor", "NONE", GetParam().keep_case); });
  EXPECT_EQ(result, GetParam().result);
  EXPECT_EQ(host.Text(3, 4, 14), "Editor <NONE>?");
}

INSTANTIATE_TEST_SUITE_P(Entries, PromptTextTest,
                         ::testing::Values(TextCase{"Empty", "\r", false, "NONE"},
                                           TextCase{"Esc", "vi\x1b", false, "NONE"},
                                           TextCase{"Capitals", "vi\r", false, "VI"},
                                           TextCase{"FileName", "/usr/bin/vi\r", true,
                                                    "/usr/bin/vi"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- formatting

struct ExpandCase {
  const char* name;
  std::string text, expanded;
};

class ExpandTabsTest : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandTabsTest, FillsToTheNextMultipleOfEight) {
  EXPECT_EQ(koba::ExpandTabs(GetParam().text), GetParam().expanded);
}

// A tab gives one to eight blanks: after "a" seven, after eight letters a full eight. From 250
// letters the next stop is 256, six blanks away, but the limit of 255 leaves room for five and the
// "q" behind them is lost.
INSTANTIATE_TEST_SUITE_P(
    Texts, ExpandTabsTest,
    ::testing::Values(
        ExpandCase{"AfterALetter", "a\tb", "a       b"},
        ExpandCase{"Alone", "\t", std::string(8, ' ')},
        ExpandCase{"AfterEightLetters", "abcdefgh\t", "abcdefgh" + std::string(8, ' ')},
        ExpandCase{"TwoInARow", "\t\tx", std::string(16, ' ') + "x"},
        ExpandCase{"Empty", "", ""}, ExpandCase{"NoTabs", "no tabs", "no tabs"},
        ExpandCase{"CutAt255", std::string(250, 'z') + "\tq", std::string(250, 'z') + "     "},
        ExpandCase{"LongLineCutAt255", std::string(255, 'z') + "q", std::string(255, 'z')}),
    [](const auto& info) { return std::string(info.param.name); });

struct NumCase {
  // Wider than 16 bits, so that a six-digit value can be passed in.
  long value;
  std::string text;
};

class NumTextTest : public ::testing::TestWithParam<NumCase> {};

TEST_P(NumTextTest, IsTheDecimalText) { EXPECT_EQ(koba::NumText(GetParam().value), GetParam().text); }

// The text is limited to five characters and the leading ones are kept, so 123456 gives "12345".
// 65535 still fits whole.
INSTANTIATE_TEST_SUITE_P(Values, NumTextTest,
                         ::testing::Values(NumCase{9600, "9600"}, NumCase{0, "0"},
                                           NumCase{65535, "65535"}, NumCase{123456, "12345"}),
                         [](const auto& info) { return std::to_string(info.param.value); });

struct HexCase {
  uint16_t value;
  std::string text;
};

class HexTextTest : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexTextTest, IsUpperCaseHexOfAtLeastTwoDigits) {
  EXPECT_EQ(koba::HexText(GetParam().value), GetParam().text);
}

// Only values below 16 get a leading zero: 15 gives "0F", while 1016 gives "3F8" and is not filled
// up to four digits.
INSTANTIATE_TEST_SUITE_P(Values, HexTextTest,
                         ::testing::Values(HexCase{0, "00"}, HexCase{15, "0F"}, HexCase{112, "70"},
                                           HexCase{1016, "3F8"}, HexCase{65535, "FFFF"},
                                           HexCase{0x2E8, "2E8"}, HexCase{16, "10"}),
                         [](const auto& info) { return std::to_string(info.param.value); });

}  // namespace
