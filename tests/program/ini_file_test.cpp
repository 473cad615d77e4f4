// KOBA.INI: reading with its five encodings and the partial-read rule, the values kept in
// range, writing byte for byte, and a save that cannot be completed leaving the old file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "config/ini_file.h"
#include "config/settings.h"
#include "program/ini_fixture.h"
#include "program/screen_fixture.h"
#include "screen/video.h"

namespace {

using initest::BuiltInLines;
using initest::IniText;
using initest::IniWith;
using koba::Settings;
using koba::SettingsRecord;

// Also shown when a file is there but cannot be read to its end.
const std::string kNoFile = "No .INI-File. Build in parameters are used !";
const std::string kOutOfRange = "Values out of range in KOBA.INI. Build in values are used !";
const std::string kSaved = "The configuration of the programm is saved in koba.ini!";

class IniTest : public screentest::ScreenTest {
 protected:
  // What ReadSettings returned. It is true as well when values were out of range and had to be
  // replaced, so only the message tells that case apart.
  bool complete = false;
  std::string message;  // the message line afterwards

  // Start-up's steps up to the settings: the start values, the colour set, then ReadSettings
  // and, when it fails, the built-in values.
  void StartUp() {
    // The order matters: ChooseColourSet fills in the colours before the file is read, and
    // DefaultSettings leaves them alone. After a file that ends early the colours of the set
    // therefore still stand.
    Run([&] {
      Settings = SettingsRecord{};
      koba::SaveCursorShape();
      koba::DetectVideo();
      koba::ChooseColourSet();
      complete = koba::ReadSettings();
      if (!complete) koba::DefaultSettings();
    });
    message = host.RowText(25);
  }
  bool Shows(const std::string& text) const { return message.find(text) != std::string::npos; }

  // Runs WriteSettings on the record as it is and returns the message line.
  std::string Save() {
    // Neither resets the record nor reads the file first, so a test sets Settings up beforehand.
    // The run has to end by returning: a save that fails must report on the message line and not
    // end the program.
    testhost::RunResult r = host.Run([] { koba::WriteSettings(); });
    EXPECT_EQ(r.end, testhost::RunResult::End::kReturned) << r.Describe();
    return host.RowText(25);
  }
};

// The whole record, field by field, for comparing two records.
std::string Describe(const SettingsRecord& s) {
  // Builds one string, so a failed comparison prints both records in readable form. Characters
  // appear as their codes, and texts stand in brackets so that blanks at their ends can be seen. A
  // field added to SettingsRecord has to be added here as well, or the comparisons will not notice
  // it.
  std::string d;
  auto n = [&](const char* name, long v) { d += std::string(name) + "=" + std::to_string(v) + " "; };
  auto t = [&](const char* name, const std::string& v) { d += std::string(name) + "=[" + v + "] "; };
  n("ComPort", s.ComPort);
  n("BaudRate", s.BaudRate);
  n("WordLength", s.WordLength);
  n("Parity", s.Parity);
  n("StopBits", s.StopBits);
  for (int i = 0; i < 4; ++i) {
    n("ComBase", s.ComBase[i]);
    n("ComIrq", s.ComIrq[i]);
  }
  n("VideoOutput", s.VideoOutput);
  n("CgaSnow", s.CgaSnow);
  n("LineLength", s.LineLength);
  n("TxWindowRows", s.TxWindowRows);
  n("VgaMode", s.VgaMode);
  n("DisplayTime", s.DisplayTime);
  n("CharDelay", s.CharDelay);
  n("LineDelay", s.LineDelay);
  n("BlankTime", s.BlankTime);
  n("ScrollbackSize", s.ScrollbackSize);
  n("SignalKind", s.SignalKind);
  n("SignalFrequency", s.SignalFrequency);
  // The nine colours share one name, so in a failure it is their order in this list that tells
  // them apart.
  for (uint16_t a : {s.ReceiveAttr, s.TransmitAttr, s.BorderAttr, s.ErrorAttr, s.Status1Attr,
                     s.Status2Attr, s.InputAttr, s.DelayedAttr, s.BlinkAttr})
    n("Attr", a);
  t("EditorPath", s.EditorPath);
  t("EditorCommand", s.EditorCommand);
  t("AutoAnswerBack", s.AutoAnswerBack);
  t("DiskLog", s.DiskLog);
  t("MyCall", s.MyCall);
  t("MySelCall", s.MySelCall);
  return d;
}

// --- reading

TEST_F(IniTest, NoFileGivesTheMessageAndExactlyTheBuiltInRecord) {
  StartUp();
  EXPECT_FALSE(complete);
  EXPECT_TRUE(Shows(kNoFile)) << message;
  SettingsRecord expected;  // start values: port table, 'R', 'n', VgaMode code 0
  // The whole record as start-up left it, not only its colours. It is set aside because
  // DefaultSettings works on the global, which is needed next to build the expected record.
  const SettingsRecord colours = Settings;
  expected.ReceiveAttr = 0x70;
  expected.TransmitAttr = 0x1F;
  expected.BorderAttr = 0x20;
  expected.ErrorAttr = 0x4F;
  expected.Status1Attr = 0x70;
  expected.Status2Attr = 0x4F;
  expected.InputAttr = 0x1E;
  expected.DelayedAttr = 0x74;
  expected.BlinkAttr = 0xF4;
  // DefaultSettings does not set the colours, so they are put in by hand before it runs. What it
  // adds on top must then equal what StartUp produced.
  Settings = expected;
  koba::DefaultSettings();
  EXPECT_EQ(Describe(colours), Describe(Settings));
}

TEST_F(IniTest, BuiltInFileIsReadWholeWithoutAMessage) {
  host.WriteFile("KOBA.INI", IniText(BuiltInLines()));
  StartUp();
  EXPECT_TRUE(complete);
  // A row of 80 blanks means that no message at all was shown, not merely that the known ones are
  // absent.
  EXPECT_EQ(message, std::string(80, ' '));
  EXPECT_EQ(Settings.MyCall, "Hello");
  EXPECT_EQ(Settings.ScrollbackSize, 32768);
  EXPECT_EQ(Settings.BlinkAttr, 244);
  // The file holds only the editor's path, here NONE; the command is made from it with "/c " in
  // front.
  EXPECT_EQ(Settings.EditorCommand, "/c NONE");
}

TEST_F(IniTest, TwentyLinesAreTakenThenTheBuiltInValuesOverrideTheirFields) {
  std::vector<std::string> lines = {"2",    "1200", "7",    "G",    "2",  "$100", "5",
                                    "$108", "7",    "$110", "10",   "$118", "11", "B",
                                    "y",    "70",   "8",    "y",    "1234", "20"};
  host.WriteFile("KOBA.INI", IniText(lines));
  StartUp();
  EXPECT_FALSE(complete);
  EXPECT_TRUE(Shows(kNoFile)) << message;
  EXPECT_EQ(Settings.ComPort, 1);  // DefaultSettings' fields: built-in again
  EXPECT_EQ(Settings.LineLength, 67);
  EXPECT_EQ(Settings.DisplayTime, 2000);
  EXPECT_EQ(Settings.CharDelay, 10);
  const uint16_t bases[4] = {0x100, 0x108, 0x110, 0x118};
  const uint8_t irqs[4] = {5, 7, 10, 11};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Settings.ComBase[i], bases[i]);
    EXPECT_EQ(Settings.ComIrq[i], irqs[i]);
  }
  EXPECT_EQ(Settings.VideoOutput, 'B');
  EXPECT_EQ(Settings.CgaSnow, 'y');
  EXPECT_EQ(Settings.VgaMode, 'y');
  EXPECT_EQ(Settings.ReceiveAttr, 0x70) << "the colours keep the colour set";
  EXPECT_EQ(Settings.BlinkAttr, 0xF4);
}

// The built-in file with one line changed, and what the record holds after reading it.
struct LineCase {
  const char* name;
  size_t line;
  std::string text;
  // A function and not a value, because Settings can be looked at only after the test has read the
  // file.
  std::function<bool()> check;
};
// Lets the test framework print the case by its name instead of dumping its bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class IniLineTest : public IniTest, public ::testing::WithParamInterface<LineCase> {};

// Being complete matters as much as the value: an encoding that took too much or too little of its
// line would put the lines after it out of step.
TEST_P(IniLineTest, ReadsAsItsEncodingAndTheFileToItsEnd) {
  host.WriteFile("KOBA.INI", IniWith(GetParam().line, GetParam().text));
  StartUp();
  EXPECT_TRUE(complete) << message;
  EXPECT_TRUE(GetParam().check()) << Describe(Settings);
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, IniLineTest,
    ::testing::Values(
        LineCase{"PortInHex", 8, "$2F8", [] { return Settings.ComBase[1] == 0x2F8; }},
        LineCase{"PortInDecimal", 8, "760", [] { return Settings.ComBase[1] == 0x2F8; }},
        LineCase{"PortInLowerCaseHex", 12, "$2e8", [] { return Settings.ComBase[3] == 0x2E8; }},
        LineCase{"NumberAfterBlanksAndPlus", 2, "  +4800", [] { return Settings.BaudRate == 4800; }},
        LineCase{"NumberWithTextAfterIt", 16, "70 columns", [] { return Settings.LineLength == 70; }},
        LineCase{"ByteKeepsTheLowBits", 22, "300", [] { return Settings.BlankTime == 300 - 256; }},
        LineCase{"RealAsPlainInteger", 23, "4096", [] { return Settings.ScrollbackSize == 4096; }},
        LineCase{"RealTruncated", 23, "40000.99", [] { return Settings.ScrollbackSize == 40000; }},
        LineCase{"RealInExponentForm", 23, " 6.5535000000E+04",
                 [] { return Settings.ScrollbackSize == 65535; }},
        LineCase{"CharacterIsTheFirstOfTheLine", 24, "bell", [] { return Settings.SignalKind == 'b'; }},
        LineCase{"EmptyCharacterLineIsCodeZero", 4, "", [] { return Settings.Parity == 0; }},
        LineCase{"LongTextGivesItsFirst255", 35, std::string(300, 'K'),
                 [] { return Settings.EditorPath == std::string(255, 'K'); }},
        // The own call goes into the controller's "Myc" command: of it the first 8 are kept.
        LineCase{"OwnCallGivesItsFirst8", 38, std::string(252, 'K'),
                 [] { return Settings.MyCall == "KKKKKKKK"; }},
        LineCase{"TextKeepsNoDel", 38, "DL1\x7F" "ABC", [] { return Settings.MyCall == "DL1ABC"; }},
        LineCase{"SelCallKeepsNoDel", 39, "\x7F" "DABC\x7F", [] { return Settings.MySelCall == "DABC"; }},
        LineCase{"AnswerBackCutToThree", 36, "ONWARDS", [] { return Settings.AutoAnswerBack == "ONW"; }},
        LineCase{"TextKeepsNoControlCharacter", 38, "DL1\x1B" "D\tX\x19",
                 [] { return Settings.MyCall == "DL1DX"; }},
        LineCase{"TextKeepsItsBlanks", 35, " C:\\ED.EXE ",
                 [] { return Settings.EditorCommand == "/c  C:\\ED.EXE "; }}),
    [](const auto& info) { return std::string(info.param.name); });

// The changed lines are a real and a text, whose reading must stop at a bare line feed. MySelCall
// on the last line shows that the reader is still in step at the end.
TEST_F(IniTest, LinuxLineEndsReadLikeDosOnes) {
  std::vector<std::string> lines = BuiltInLines();
  lines[37] = "DL1ABC";
  lines[22] = "4096";
  host.WriteFile("KOBA.INI", IniText(lines, "\n"));
  StartUp();
  EXPECT_TRUE(complete);
  EXPECT_EQ(Settings.MyCall, "DL1ABC");
  EXPECT_EQ(Settings.ScrollbackSize, 4096);
  EXPECT_EQ(Settings.MySelCall, "User");
}

TEST_F(IniTest, FoundWhateverTheCaseOfItsName) {
  host.WriteFile("koba.ini", IniWith(38, "DL2LOW"));
  StartUp();
  EXPECT_TRUE(complete);
  EXPECT_EQ(Settings.MyCall, "DL2LOW");
}

struct BrokenCase {
  const char* name;
  // Puts the broken file, or the directory, on the host before start-up.
  std::function<void(testhost::TestHost&)> make;
  // The test compares this with line numbers of the whole file: from 6 on the port base $100 was
  // taken, from 7 on the interrupt 9 as well. With 0 neither was.
  int lines_read;  // how many of the sentinel lines 1-3 were taken
};
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class IniBrokenTest : public IniTest, public ::testing::WithParamInterface<BrokenCase> {};

// A file that cannot be read to its end is read as far as it goes: the lines before keep what
// they gave, the rest their start values, and the message is shown.
TEST_P(IniBrokenTest, IsReadAsFarAsItGoesWithTheMessage) {
  // The case prepares the host first, since StartUp reads the file as soon as it runs.
  GetParam().make(host);
  StartUp();
  EXPECT_FALSE(complete);
  EXPECT_TRUE(Shows(kNoFile)) << message;
  const int n = GetParam().lines_read;
  EXPECT_EQ(Settings.ComBase[0], n >= 6 ? 0x100 : 0x3F8);
  EXPECT_EQ(Settings.ComIrq[0], n >= 7 ? 9 : 4);
  EXPECT_EQ(Settings.ComBase[1], 0x2F8);
  EXPECT_EQ(Settings.MyCall, "Hello");
}

std::string Sentinel() {
  std::vector<std::string> lines = BuiltInLines();
  lines[5] = "$100";
  lines[6] = "9";
  lines[37] = "DL9BAD";
  return IniText(lines);
}

INSTANTIATE_TEST_SUITE_P(
    Files, IniBrokenTest,
    ::testing::Values(
        BrokenCase{"LettersWhereANumberBelongs",
                   [](testhost::TestHost& h) {
                     h.WriteFile("KOBA.INI", Sentinel().replace(Sentinel().find("$2F8"), 4, "abc"));
                   },
                   7},
        BrokenCase{"CtrlZEndsTheData",
                   [](testhost::TestHost& h) {
                     std::string s = Sentinel();
                     h.WriteFile("KOBA.INI", s.insert(s.find("$2F8"), "\x1A"));
                   },
                   7},
        BrokenCase{"ADirectoryOfThatName", [](testhost::TestHost& h) { h.MakeDir("KOBA.INI"); }, 0},
        BrokenCase{"BinaryJunk",
                   [](testhost::TestHost& h) {
                     std::string junk;
                     // A fixed pattern, so each run reads the same bytes: 7, 158, 53 and so on. As
                     // 151 is odd, each block of 256 bytes holds every byte value once, control
                     // characters included.
                     for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 151 + 7) % 256);
                     h.WriteFile("KOBA.INI", junk);
                   },
                   0},
        BrokenCase{"OneLineOfAMegabyte",
                   [](testhost::TestHost& h) { h.WriteFile("KOBA.INI", std::string(1 << 20, '7')); },
                   0}),
    [](const auto& info) { return std::string(info.param.name); });

// --- values out of range

class IniRangeTest : public IniTest, public ::testing::WithParamInterface<LineCase> {};

// The file is read to its end, so StartUp does not call DefaultSettings. The built-in value seen
// here was put in by ReadSettings itself, for the field that was out of range.
TEST_P(IniRangeTest, TakesTheBuiltInValueAndSaysSo) {
  host.WriteFile("KOBA.INI", IniWith(GetParam().line, GetParam().text));
  StartUp();
  EXPECT_TRUE(complete);
  EXPECT_TRUE(Shows(kOutOfRange)) << message;
  EXPECT_TRUE(GetParam().check()) << Describe(Settings);
}

// Several cases lie one step outside a limit: 79 columns where 78 is the most, 21 transmit rows
// where 20 is, port 5 of 4. A negative port must be caught as well and not wrap round to a large
// number. The value expected is the built-in one for that field, such as 9600 for a baud rate of
// 0.
INSTANTIATE_TEST_SUITE_P(
    Fields, IniRangeTest,
    ::testing::Values(
        LineCase{"ComPortZero", 1, "0", [] { return Settings.ComPort == 1; }},
        LineCase{"ComPortFive", 1, "5", [] { return Settings.ComPort == 1; }},
        LineCase{"ComPortNegative", 1, "-1", [] { return Settings.ComPort == 1; }},
        LineCase{"BaudRateZero", 2, "0", [] { return Settings.BaudRate == 9600; }},
        LineCase{"NineDataBits", 3, "9", [] { return Settings.WordLength == 8; }},
        LineCase{"ThreeStopBits", 5, "3", [] { return Settings.StopBits == 1; }},
        LineCase{"IrqSixteen", 9, "16", [] { return Settings.ComIrq[1] == 3; }},
        LineCase{"VideoOutputX", 14, "X", [] { return Settings.VideoOutput == 'R'; }},
        LineCase{"CgaSnowX", 15, "X", [] { return Settings.CgaSnow == 'n'; }},
        LineCase{"LineLengthZero", 16, "0", [] { return Settings.LineLength == 67; }},
        LineCase{"LineLength79", 16, "79", [] { return Settings.LineLength == 67; }},
        LineCase{"TxWindowZero", 17, "0", [] { return Settings.TxWindowRows == 5; }},
        LineCase{"TxWindow21", 17, "21", [] { return Settings.TxWindowRows == 5; }},
        LineCase{"DisplayTimeZero", 19, "0", [] { return Settings.DisplayTime == 2000; }},
        LineCase{"CharDelay151", 20, "151", [] { return Settings.CharDelay == 10; }},
        LineCase{"LineDelay201", 21, "201", [] { return Settings.LineDelay == 25; }},
        LineCase{"SignalKindX", 24, "x", [] { return Settings.SignalKind == 'm'; }},
        LineCase{"Frequency4001", 25, "4001", [] { return Settings.SignalFrequency == 500; }}),
    [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the range cases: the last values still allowed must come through unchanged
// and without a message. If a limit is moved, both tests need the new number.
TEST_F(IniTest, ValuesAtTheEndsOfTheirRangesAreKeptWithoutAMessage) {
  std::vector<std::string> lines = BuiltInLines();
  lines[0] = "4";
  lines[15] = "78";
  lines[16] = "20";
  lines[18] = "10000";
  lines[22] = "0";  // a buffer the allocation had to give up
  // A line with a single blank is a character of its own, not an empty line, which would give code
  // 0.
  lines[23] = " ";
  // 65535 has 255 as its low byte, hence 0xFF in the record.
  lines[25] = "65535";  // only the low byte of a colour counts
  host.WriteFile("KOBA.INI", IniText(lines));
  StartUp();
  EXPECT_TRUE(complete);
  EXPECT_EQ(message, std::string(80, ' '));
  EXPECT_EQ(Settings.ComPort, 4);
  EXPECT_EQ(Settings.LineLength, 78);
  EXPECT_EQ(Settings.TxWindowRows, 20);
  EXPECT_EQ(Settings.DisplayTime, 10000);
  EXPECT_EQ(Settings.ScrollbackSize, 0);
  EXPECT_EQ(Settings.SignalKind, ' ');
  EXPECT_EQ(Settings.ReceiveAttr, 0xFF);
}

// --- writing

TEST_F(IniTest, BuiltInRecordIsWrittenAsThe39LinesByteForByte) {
  Run([] { koba::DefaultSettings(); });
  // The message is looked for first, then the bytes: a save has to do its work and also say so.
  EXPECT_EQ(Save().find(kSaved) != std::string::npos, true);
  EXPECT_EQ(host.ReadFile("KOBA.INI"), IniText(BuiltInLines()));
  // IniNewName is the name of the new file a save may leave beside the old one. After a save that
  // succeeded it must be gone.
  EXPECT_FALSE(host.ReadFile(koba::IniNewName).has_value());
  const std::string first = *host.ReadFile("KOBA.INI");
  // Nothing may depend on whether the file was there before: the first save creates it, the second
  // replaces it.
  Save();
  EXPECT_EQ(host.ReadFile("KOBA.INI"), first) << "saving twice gives the same bytes";
}

struct RoundTripCase {
  const char* name;
  // Changes the global record directly, after DefaultSettings has filled it.
  std::function<void()> change;
  // Counted from 1; the test subtracts 1 to index its vector.
  size_t line;        // a line to look at in the file
  std::string text;   // what it holds
};
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class IniRoundTripTest : public IniTest, public ::testing::WithParamInterface<RoundTripCase> {};

// Goes from record to file and back, and looks at one line on the way. The look at the file is
// needed because a writer and a reader that shared the same mistake would still agree with each
// other.
TEST_P(IniRoundTripTest, WrittenAndReadBackGivesTheSameRecord) {
  Run([] { koba::DefaultSettings(); });
  GetParam().change();
  // The command is not in the file but is built from the path on reading. A case that changes the
  // path would otherwise compare an old command with a new one.
  Settings.EditorCommand = "/c " + Settings.EditorPath;
  const SettingsRecord written = Settings;
  Save();
  std::string file = *host.ReadFile("KOBA.INI");
  std::vector<std::string> lines;
  // Only text closed by CR LF becomes a line, so a last line without its ending would be missing
  // from the count.
  for (size_t at = 0, end; (end = file.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(file.substr(at, end - at));
  // Stops the test on a wrong count, before the vector is indexed.
  ASSERT_EQ(lines.size(), 39u);
  EXPECT_EQ(lines[GetParam().line - 1], GetParam().text);
  // Clears the record, so what is compared below can have come only from the file.
  Settings = SettingsRecord{};
  bool read = false;
  host.Run([&] { read = koba::ReadSettings(); });
  EXPECT_TRUE(read);
  EXPECT_EQ(Describe(Settings), Describe(written));
}

// The real has a leading blank, ten decimals and an exponent of two digits, so 4096 becomes "
// 4.0960000000E+03" and zero has the same form. The port 0x0A is written as $0A with its leading
// zero, and the colour 0x9F in decimal as 159.
INSTANTIATE_TEST_SUITE_P(
    Records, IniRoundTripTest,
    ::testing::Values(
        RoundTripCase{"Scrollback65535", [] { Settings.ScrollbackSize = 65535; }, 23,
                      " 6.5535000000E+04"},
        RoundTripCase{"Scrollback4096", [] { Settings.ScrollbackSize = 4096; }, 23,
                      " 4.0960000000E+03"},
        RoundTripCase{"ScrollbackZero", [] { Settings.ScrollbackSize = 0; }, 23,
                      " 0.0000000000E+00"},
        RoundTripCase{"PortTable",
                      [] {
                        Settings.ComBase[2] = 0x0A;
                        Settings.ComBase[3] = 0xFFFF;
                        Settings.ComIrq[3] = 15;
                      },
                      10, "$0A"},
        RoundTripCase{"VgaModeAndCharacters",
                      [] {
                        Settings.VgaMode = 'y';
                        Settings.CgaSnow = ' ';
                        Settings.VideoOutput = 'B';
                        Settings.Parity = 'G';
                      },
                      18, "y"},
        RoundTripCase{"ColoursAndTexts",
                      [] {
                        Settings.BlinkAttr = 0x9F;
                        Settings.ReceiveAttr = 0;
                        // Text of the full 255 characters must survive here, unlike the own call,
                        // of which reading keeps only 8.
                        Settings.MySelCall = std::string(255, 'Z');
                        Settings.EditorPath = "/usr/bin/vi -n";
                        Settings.AutoAnswerBack = "ON";
                        Settings.DiskLog = "ON";
                      },
                      34, "159"}),
    [](const auto& info) { return std::string(info.param.name); });

// A save that cannot be completed leaves the old file byte for byte, and no new file beside it.
struct FailedSaveCase {
  const char* name;
  // Applied after the old file and the new record are in place, so that the save alone meets it.
  std::function<void(testhost::TestHost&)> fault;
  std::string message;
};
void PrintTo(const FailedSaveCase& c, std::ostream* os) { *os << c.name; }

class IniFailedSaveTest : public IniTest, public ::testing::WithParamInterface<FailedSaveCase> {};

// The old file and the record differ in the own call, DL1OLD against DL1NEW, so even a save that
// went partly through would show in the comparison.
TEST_P(IniFailedSaveTest, LeavesTheOldFileAsItWas) {
  const std::string old = IniWith(38, "DL1OLD");
  host.WriteFile("KOBA.INI", old);
  Run([] {
    koba::DefaultSettings();
    Settings.MyCall = "DL1NEW";
  });
  GetParam().fault(host);
  std::string line = Save();
  EXPECT_NE(line.find(GetParam().message), std::string::npos) << line;
  EXPECT_EQ(host.ReadFile("KOBA.INI"), old);
  EXPECT_FALSE(host.ReadFile(koba::IniNewName).has_value());
}

// The two messages tell how far the save came. With room for 100 bytes, or for none, the writing
// fails; with a read-only directory or file the save is refused at the creating step. In each case
// no new file may be left over.
INSTANTIATE_TEST_SUITE_P(
    Faults, IniFailedSaveTest,
    ::testing::Values(
        FailedSaveCase{"DiskFullHalfWay",
                       [](testhost::TestHost& h) { h.FillDiskAfter(100); },
                       "ERROR: Writing in CFG-File!"},
        FailedSaveCase{"DiskFullAtOnce", [](testhost::TestHost& h) { h.FillDiskAfter(0); },
                       "ERROR: Writing in CFG-File!"},
        FailedSaveCase{"ReadOnlyDirectory",
                       [](testhost::TestHost& h) { h.SetReadOnlyDirectory(true); },
                       "ERROR: CFG-File creating!"},
        // Marked read-only by its mode, which root too (who may write any file) must keep.
        FailedSaveCase{"ReadOnlyFile",
                       [](testhost::TestHost& h) { chmod(h.Path("KOBA.INI").c_str(), 0444); },
                       "ERROR: CFG-File creating!"}),
    [](const auto& info) { return std::string(info.param.name); });

// Under a locale with a decimal comma the real is written with its point all the same, and read
// back whole: a comma would read as 3 bytes of scrollback after a restart.
TEST_F(IniTest, TheRealIsWrittenAndReadTheSameInADecimalCommaLocale) {
  // The locale has to be installed on the machine, so without it the test is skipped and does not
  // fail.
  if (!host.SetLocale("de_DE.UTF-8"))
    GTEST_SKIP() << "no de_DE.UTF-8 locale (install the package locales, or let the build "
                    "compile it with localedef)";
  // Makes sure the comma is really in force, as the test would otherwise pass without proving
  // anything.
  ASSERT_STREQ(std::localeconv()->decimal_point, ",") << "not a decimal-comma locale";
  Run([] { koba::DefaultSettings(); });
  Settings.ScrollbackSize = 32768;
  Save();
  const std::string file = *host.ReadFile("KOBA.INI");
  size_t at = 0;
  for (int line = 1; line < 23; ++line) at = file.find("\r\n", at) + 2;
  EXPECT_EQ(file.substr(at, file.find("\r\n", at) - at), " 3.2768000000E+04");
  Settings = SettingsRecord{};
  bool read = false;
  // Reads under the same locale, so the parsing of the point is tested as well as its writing.
  host.Run([&] { read = koba::ReadSettings(); });
  EXPECT_TRUE(read);
  EXPECT_EQ(Settings.ScrollbackSize, 32768);
}

// A directory cannot be replaced by the file, so the save reports the creating error and must
// leave no new file beside it.
TEST_F(IniTest, SaveIntoADirectoryOfThatNameIsRefused) {
  host.MakeDir("KOBA.INI");
  Run([] { koba::DefaultSettings(); });
  EXPECT_NE(Save().find("ERROR: CFG-File creating!"), std::string::npos);
  EXPECT_FALSE(host.ReadFile(koba::IniNewName).has_value());
}

// The save has to find the existing file whatever its case and write to that name. Otherwise
// koba.ini and KOBA.INI would stand side by side on a file system that tells them apart, and the
// next start could read the old one.
TEST_F(IniTest, SaveKeepsTheNameTheFileHasAlready) {
  host.WriteFile("koba.ini", IniText(BuiltInLines()));
  Run([] {
    koba::DefaultSettings();
    Settings.MyCall = "DL3LOW";
  });
  Save();
  EXPECT_EQ(host.ReadFile("koba.ini"), IniWith(38, "DL3LOW"));
  EXPECT_FALSE(host.ReadFile("KOBA.INI").has_value());
}

}  // namespace
