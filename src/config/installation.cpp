// The installation screen: every setting on one panel, changed with one-letter commands.
#include "config/installation.h"

#include <string>
#include <vector>

#include "config/colour_screen.h"
#include "config/ini_file.h"
#include "config/settings.h"
#include "files/scrollback.h"
#include "link/serial_port.h"
#include "pc/keyboard.h"
#include "pc/state.h"
#include "screen/line_input.h"
#include "screen/status_line.h"
#include "screen/text_windows.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace koba {

namespace {

constexpr uint8_t kEscape = 27;
constexpr uint8_t kPromptCol = 4, kPromptRow = 22;
constexpr uint8_t kFrameRight = 78;  // the panel's last column inside the frame

// Set by the V command and read when the installation screen is left, where it asks for the text
// mode to be set anew.
bool ModeChange = false;

// The table of texts names a role and not an attribute: the table is built once, while the colours
// can change as the panel is in use. AttrOf looks up the attribute at the moment of drawing.
enum class Paint { kInput, kError, kWindow, kBlink };

struct PanelText {
  uint8_t col, row;
  Paint paint;
  const char* text;
};

// The fixed texts of the panel; each blinking letter lies on the matching letter of its label.
const std::vector<PanelText>& PanelTexts() {
  using P = Paint;
  // DrawPanel writes the entries in this order, so a blinking letter must come after the label it
  // lies on, or the label would cover it. Its column is counted from the label's: "Display/ms:"
  // starts at 61, so its y is at 67.
  static const std::vector<PanelText> texts = {
      {17, 2, P::kInput, " KOBA V2.6  Installation of new parameters "},
      {6, 4, P::kError, " COMx-Hardware "},
      {7, 6, P::kInput, "COM  Adr  IRQ"},
      {6, 8, P::kWindow, "*"}, {6, 9, P::kWindow, "*"}, {6, 10, P::kWindow, "*"},
      {6, 11, P::kWindow, "*"}, {6, 12, P::kWindow, "*"},
      {8, 8, P::kInput, "1"}, {8, 9, P::kInput, "2"}, {8, 10, P::kInput, "3"},
      {8, 11, P::kInput, "4"}, {8, 12, P::kInput, "V24-COMx:"},
      {22, 4, P::kError, " Serial parameters "},
      {22, 6, P::kWindow, "*"}, {22, 7, P::kWindow, "*"}, {22, 8, P::kWindow, "*"},
      {22, 9, P::kWindow, "*"},
      {24, 6, P::kInput, "Baudrate  :"}, {24, 7, P::kInput, "Wordlength:"},
      {24, 8, P::kInput, "Parity    :"}, {24, 9, P::kInput, "Stopbits  :"},
      {23, 11, P::kError, " Scrollbackbuffer "}, {30, 11, P::kBlink, "B"},
      {24, 12, P::kInput, "Bytes :"},
      {23, 14, P::kError, " Editor "}, {24, 14, P::kBlink, "E"},
      {45, 4, P::kError, " Screen "},
      {60, 4, P::kError, " Delay times "},
      {23, 17, P::kError, " AAB "}, {24, 17, P::kBlink, "A"},
      {45, 15, P::kError, " Save "}, {46, 15, P::kBlink, "S"},
      {45, 16, P::kInput, "KOBA.INI"},
      {7, 14, P::kError, " DiskLog "}, {8, 14, P::kBlink, "D"},
      {45, 6, P::kInput, "Change"},
      {45, 7, P::kInput, "COLORS"}, {46, 7, P::kBlink, "O"},
      {45, 8, P::kInput, "BIOS/RAM:"}, {50, 8, P::kBlink, "R"},
      {45, 9, P::kInput, "CGAWrite:"}, {46, 9, P::kBlink, "G"},
      {45, 10, P::kInput, "Line len:"}, {46, 10, P::kBlink, "i"},
      {45, 11, P::kInput, "TxWindow:"}, {47, 11, P::kBlink, "W"},
      {45, 12, P::kInput, "VgaMode :"}, {45, 12, P::kBlink, "V"},
      {61, 6, P::kInput, "Display/ms:"}, {67, 6, P::kBlink, "y"},
      {61, 7, P::kInput, "Char /ms  :"}, {62, 7, P::kBlink, "h"},
      {61, 8, P::kInput, "Lines /ms :"}, {63, 8, P::kBlink, "n"},
      {61, 9, P::kInput, "Blank /min:"}, {65, 9, P::kBlink, "k"},
      {60, 11, P::kError, " Warning Signals"},
      {61, 12, P::kInput, "Bell/Morse:"}, {66, 12, P::kBlink, "M"},
      {61, 13, P::kInput, "Frequency :"}, {61, 13, P::kBlink, "F"},
      {60, 15, P::kError, " Station calls "},
      {61, 16, P::kInput, "Call      :"}, {61, 16, P::kBlink, "C"},
      {61, 17, P::kInput, "Selcall   :"}, {63, 17, P::kBlink, "l"},
      {4, 19, P::kInput, "* = change in KOBA.INI"},
      {4, 20, P::kInput, "Choose one of the blinking characters."},
  };
  return texts;
}

uint8_t AttrOf(Paint paint) {
  switch (paint) {
    case Paint::kInput: return static_cast<uint8_t>(InputAttr);
    case Paint::kError: return static_cast<uint8_t>(ErrorAttr);
    case Paint::kWindow: return static_cast<uint8_t>(WindowAttr);
    case Paint::kBlink: return static_cast<uint8_t>(BlinkAttr);
  }
  // The switch handles each enumerator; this return is reached only by a value outside them.
  return static_cast<uint8_t>(WindowAttr);
}

uint8_t Window() { return static_cast<uint8_t>(WindowAttr); }

// A value written at its place; a text longer than the room up to the frame is cut there, so
// that it never wraps into the rows below or scrolls the panel.
void Value(uint8_t col, uint8_t row, uint8_t blanks, const std::string& text) {
  // The old value is blanked first, since a shorter one would leave its tail: 500 written over
  // 10000 would read 50000. Callers give the width to clear, and 0 for a single character, which
  // covers the old one by itself.
  if (blanks > 0) BlankAt(col, row, blanks);
  // From column 72 there is room for 78 - 72 + 1 = 7 characters.
  WriteAt(col, row, Window(), text.substr(0, kFrameRight - col + 1));
}

void Value(uint8_t col, uint8_t row, uint8_t blanks, long number) {
  Value(col, row, blanks, NumText(number));
}

std::string Char(char c) { return std::string(1, c); }

// The area is saved before anything is drawn, for InstallationScreen to restore at the end.
// Running through all letters fills in each value; a letter without a value of its own only
// repeats the hardware and serial values.
void DrawPanel() {
  SaveArea(1, 1, 1, 80, static_cast<uint8_t>(LastRow - 1));
  CursorOff();
  CurrentAttr = Window();
  DrawFrame(2, 1, 79, 23);
  for (const PanelText& t : PanelTexts()) WriteAt(t.col, t.row, AttrOf(t.paint), t.text);
  for (char letter = 'A'; letter <= 'Z'; ++letter) ShowInstallValue(letter);
}

// Puts the output window and the current attribute back to the inside of the panel's frame. Called
// after the colour screen, a save and the status line, which draw outside the panel's own
// routines.
void BackToPanel() {
  OutputWindow(3, 2, kFrameRight, 22);
  CurrentAttr = Window();
}

// "ON" or "OFF", asked again until one of them is given; what else was typed is kept meanwhile.
void PromptOnOff(const std::string& label, std::string& field) {
  // Only the first three characters count, so "OFFX" is taken as OFF. Any other text stays in the
  // field and is offered as the value of the next prompt.
  do {
    field = PromptText(kPromptCol, kPromptRow, label, field).substr(0, 3);
  } while (field != "ON" && field != "OFF");
}

uint8_t ReadCommandKey() {
  CursorOn();
  uint8_t key = pc::ReadKey();
  CursorOff();
  if (key == 0) {
    // An extended key arrives as 0 and then a second code, which must be read here too. The up
    // arrow, for one, sends 0 and 72, and 72 left waiting would be taken as the command H.
    pc::ReadKey();  // an extended key is no command
    return 0;
  }
  if (key >= 'a' && key <= 'z') key = static_cast<uint8_t>(key - 'a' + 'A');
  return key;
}

// Commands change the settings record in memory, and only S writes it to disk. Leaving with ESC
// therefore keeps the changes for the running program but not in KOBA.INI.
void Command(uint8_t key) {
  SettingsRecord& s = Settings;
  const uint8_t c = kPromptCol, r = kPromptRow;
  switch (key) {
    case 'A': PromptOnOff("Automatic Answer Back (ON/OFF)", s.AutoAnswerBack); break;
    case 'B':
      PromptNumber(c, r, s.ScrollbackSize, "Number off bytes for scrollback buffer (4096-65535) ",
                   4096, 65535);
      // The buffer is given back and taken anew on each B, even when the number stayed as it was.
      ScrollbackFree();
      ScrollbackAlloc();
      break;
    case 'C': s.MyCall = PromptText(c, r, "Your Call ", s.MyCall, false, OwnCallLength); break;
    case 'D': PromptOnOff("Logbook on disk (ON/OFF)", s.DiskLog); break;
    case 'E':
      // A path keeps the case of its letters: the file system tells them apart.
      s.EditorPath = PromptText(c, r, "Path AND name of Editor", s.EditorPath, true);
      // The command is derived from the path and must be renewed with it, just as reading KOBA.INI
      // does after the line with the path.
      s.EditorCommand = "/c " + s.EditorPath;
      break;
    case 'F': PromptNumber(c, r, s.SignalFrequency, "Frequency ", 0, 4000); break;
    case 'G': PromptChoice(c, r, s.CgaSnow, CaseRule::Lower, "Snow with CGA y/n", "yn "); break;
    case 'H': PromptNumber(c, r, s.CharDelay, "Delay time(mS) for char ", 0, 150); break;
    case 'I': PromptNumber(c, r, s.LineLength, "Line length (10-78)", 10, 78); break;
    case 'K': PromptNumber(c, r, s.BlankTime, "Blank time(min)", 0, 255); break;
    case 'L': s.MySelCall = PromptText(c, r, "Your Selcall ", s.MySelCall); break;
    case 'M':
      PromptChoice(c, r, s.SignalKind, CaseRule::Lower, "Bell or Morse (b m or n)", "bmn ");
      break;
    case 'N': PromptNumber(c, r, s.LineDelay, "Delay time(mS) for lines ", 0, 200); break;
    case 'O':
      ColourScreen();
      BackToPanel();
      break;
    case 'R':
      PromptChoice(c, r, s.VideoOutput, CaseRule::Upper, "Use of <B>IOS or Video<R>AM", "RB");
      break;
    case 'S':
      WriteSettings();
      BackToPanel();
      break;
    case 'V':
      PromptChoice(c, r, s.VgaMode, CaseRule::Lower, "VGA Mode ? (y/n)", "yn");
      // A yes asks for the text mode to be set on leaving, even when the setting was yes before; a
      // no asks for nothing.
      if (s.VgaMode == 'y' || s.VgaMode == 'Y') ModeChange = true;
      break;
    case 'W': PromptNumber(c, r, s.TxWindowRows, "TX window (1-20)", 1, 20); break;
    case 'Y':
      PromptNumber(c, r, s.DisplayTime, "Display time(mS) for Error windows", 1, 10000);
      break;
    default: break;
  }
}

}  // namespace

// Redraws the COM and serial values on each call, whatever the letter, and then the one value that
// belongs to the letter. The letters are those of Command, so a new command with a value to show
// needs a case in both switches. ComBase and ComIrq count from 0 and the ports from 1: COM1 is
// entry 0, on row 8.
void ShowInstallValue(char letter) {
  const SettingsRecord& s = Settings;
  for (uint8_t n = 1; n <= 4; ++n) {
    WriteAt(11, static_cast<uint8_t>(7 + n), Window(), "$" + HexText(s.ComBase[n - 1]));
    WriteAt(18, static_cast<uint8_t>(7 + n), Window(), NumText(s.ComIrq[n - 1]));
  }
  WriteAt(18, 12, Window(), NumText(s.ComPort));
  WriteAt(35, 6, Window(), NumText(s.BaudRate));
  WriteAt(35, 7, Window(), NumText(s.WordLength));
  WriteAt(35, 8, Window(), Char(s.Parity));
  WriteAt(35, 9, Window(), NumText(s.StopBits));
  switch (letter) {
    case 'A': Value(24, 18, 20, s.AutoAnswerBack); break;
    case 'B': Value(31, 12, 5, s.ScrollbackSize); break;
    case 'C': Value(72, 16, 6, s.MyCall); break;
    case 'D': Value(8, 15, 3, s.DiskLog); break;
    case 'E': Value(24, 15, 20, s.EditorPath); break;
    case 'F': Value(72, 13, 5, s.SignalFrequency); break;
    case 'G': Value(54, 9, 0, Char(s.CgaSnow)); break;
    case 'H': Value(72, 7, 5, s.CharDelay); break;
    case 'I': Value(54, 10, 2, s.LineLength); break;
    case 'K': Value(72, 9, 5, s.BlankTime); break;
    case 'L': Value(72, 17, 5, s.MySelCall); break;
    case 'M': Value(72, 12, 3, Char(s.SignalKind)); break;
    case 'N': Value(72, 8, 5, s.LineDelay); break;
    case 'R': Value(54, 8, 0, Char(s.VideoOutput)); break;
    case 'V': Value(54, 12, 0, Char(s.VgaMode)); break;
    case 'W': Value(54, 11, 2, s.TxWindowRows); break;
    case 'Y': Value(72, 6, 5, s.DisplayTime); break;
    default: break;
  }
}

void InstallationScreen() {
  const uint8_t cursor_col = WhereCol(), cursor_row = WhereRow();
  ColoursChanged = false;
  ModeChange = false;
  DrawPanel();

  uint8_t key;
  do {
    // The port is closed while a key is awaited and a setting is changed. Each round ends by
    // opening it again if it is present, the ESC round included, so OpenPort is also called on the
    // way out.
    ClosePort();
    WriteAt(41, 21, static_cast<uint8_t>(ErrorAttr), " Stop with  ESC. ");
    // Wipes what the last command's prompt left on the row, columns 4 to 74.
    BlankAt(kPromptCol, kPromptRow, 71);
    WriteAt(kPromptCol, kPromptRow, Window(), "Your choice :");
    key = ReadCommandKey();
    BlankAt(41, 21, 20);
    // ESC passes through here as well and falls to the default case of both switches; the loop
    // ends only after the port was dealt with.
    Command(key);
    ShowInstallValue(static_cast<char>(key));
    if (PortPresent(Settings.ComPort)) {
      OpenPort(Settings.ComPort, Settings.BaudRate, Settings.WordLength, Settings.Parity,
               Settings.StopBits, 'S');
      DrawStatusLine();
      // Drawing the status line comes between two rounds, so the panel's window and attribute are
      // set again before the next prompt.
      BackToPanel();
    }
  } while (key != kEscape);

  RestoreArea(1, 1, 1, 80, static_cast<uint8_t>(LastRow - 1));
  GotoColRow(cursor_col, cursor_row);
  // The area just restored was saved before the change, so after new colours or a mode change both
  // text windows are cleared instead, each with its own attribute set first. The transmit window
  // comes last, so it and its attribute stay in force on return.
  if (ColoursChanged || ModeChange) {
    ModeChange = false;
    SetTextMode();
    CurrentAttr = static_cast<uint8_t>(ReceiveAttr);
    OutputWindow(2, 2, 79, static_cast<uint8_t>(SeparatorRow - 1));
    ClearWindow();
    CurrentAttr = static_cast<uint8_t>(TransmitAttr);
    OutputWindow(2, static_cast<uint8_t>(SeparatorRow + 1), 79, static_cast<uint8_t>(LastRow - 2));
    ClearWindow();
  }
}

// Hands over the one changeable variable that this file keeps at namespace scope.
void InstallationGlobals(pc::GlobalState& each) {
  each(ModeChange);
}

}  // namespace koba
