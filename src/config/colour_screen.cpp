// The colour screen: the nine colour attributes of KOBA.INI, each set by a background and a
// foreground number, every item drawn in its own colours.
#include "config/colour_screen.h"

#include <charconv>

#include "screen/line_input.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace koba {

namespace {

// The attribute is a reference into the settings record, so an assignment through an item of the
// constant table changes the live setting at once.
struct ColourItem {
  const char* label;  // 50 characters
  uint16_t& attr;
  uint8_t row;
};

// The order must follow the letters, as ColourScreen finds an item by its distance from 'A'. A
// label starts at column 19 and its 50 characters reach column 68, so writing it again also wipes
// the numbers and the Bg and Fg prompts on its row.
const ColourItem kItems[] = {
    {"(A) Receive Screen :                              ", Settings.ReceiveAttr, 4},
    {"(B) Transmit Screen:                              ", Settings.TransmitAttr, 6},
    {"(C) Borderlines    :                              ", Settings.BorderAttr, 8},
    {"(D) Error windows  :                              ", Settings.ErrorAttr, 10},
    {"(E) Status 1       :                              ", Settings.Status1Attr, 12},
    {"(F) Status 2       :                              ", Settings.Status2Attr, 14},
    {"(G) Input windows  :                              ", Settings.InputAttr, 16},
    {"(H) Delayed text:                                 ", Settings.DelayedAttr, 18},
    {"(I) Blinking Effects:                             ", Settings.BlinkAttr, 20},
};

// DrawColourLayout counts on nine entries here, the heading included, and on eight in the list
// below; a change of either list needs its loop changed too.
const char* const kPalette[] = {
    "                 Values of Colors       Bg  Fg",
    "0=Black", "1=Blue", "2=Green", "3=Cyan", "4=Red", "5=Magenta", "6=Brown", "7=LightGray",
};
const char* const kForegroundOnly[] = {
    " 8=DarkGrey", " 9=LigthBlue", "10=LigthGreen", "11=LigthCyan",
    "12=LigthRed", "13=LigthMagenta", "14=Yellow", "15 = White",
};

// A hexadecimal digit of an attribute as the colour number it stands for.
std::string ColourNumber(char digit) {
  return NumText(digit <= '9' ? digit - '0' : digit - 'A' + 10);
}

void DrawColourLayout() {
  DrawFrame(1, 1, 80, LastRow);
  const uint8_t input = static_cast<uint8_t>(InputAttr);
  for (uint8_t i = 0; i < 9; ++i) WriteAt(3, static_cast<uint8_t>(2 + i), input, kPalette[i]);
  WriteAt(3, 12, static_cast<uint8_t>(ErrorAttr), "Only foreground");
  for (uint8_t i = 0; i < 8; ++i) WriteAt(3, static_cast<uint8_t>(13 + i), input, kForegroundOnly[i]);
}

}  // namespace

// All labels are written before the numbers, because the blanks at the end of a label cover
// columns 44 to 49, where the numbers stand.
void ShowColourItems() {
  for (const ColourItem& item : kItems)
    WriteAt(19, item.row, static_cast<uint8_t>(item.attr), item.label);
  WriteAt(40, 24, static_cast<uint8_t>(BlinkAttr), "   Stop with  Q   ");
  for (const ColourItem& item : kItems) {
    const uint8_t attr = static_cast<uint8_t>(item.attr);
    // The first hexadecimal digit is the background and the second the foreground: 1E shows as 1
    // and 14.
    const std::string hex = HexText(attr);
    WriteAt(44, item.row, attr, ColourNumber(hex[0]) + " ");
    WriteAt(47, item.row, attr, ColourNumber(hex[1]) + " ");
  }
}

// Asks again until the line is empty or is wholly a number in range. "12x" is refused because the
// parse stops before the end of the line, " 7" because from_chars skips no blanks, and "00007"
// because it has more than four characters.
void PromptColourNumber(uint8_t col, uint8_t row, uint8_t& field, const std::string& label,
                        uint8_t lowest, uint8_t highest) {
  for (;;) {
    GotoColRow(col, row);
    WriteText(label + " >? ");
    CursorOn();
    const std::string line = ReadLine();
    CursorOff();
    if (line.empty()) return;
    int value = 0;
    auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
    if (error == std::errc() && end == line.data() + line.size() && value >= lowest &&
        value <= highest && line.size() <= 4) {
      field = static_cast<uint8_t>(value);
      return;
    }
  }
}

void ColourScreen() {
  ColoursChanged = false;
  SaveArea(2, 1, 1, 80, LastRow);
  const uint8_t cursor_col = WhereCol(), cursor_row = WhereRow();
  DrawColourLayout();

  // Both numbers outlive a round, so an empty line takes the number last entered for whichever
  // item, not the one the item has now. After 1 and 14 for item A, two empty lines at item B give
  // it 1 and 14 as well.
  uint8_t background = 0, foreground = 15;
  char choice = '\0';
  do {
    ShowColourItems();
    PromptChoice(4, static_cast<uint8_t>(LastRow - 1), choice, CaseRule::Lower,
                 "Wich one would you change ", "abcdefghiq");
    WriteAt(40, static_cast<uint8_t>(LastRow - 1), static_cast<uint8_t>(InputAttr),
            std::string(22, ' '));
    // The prompt works with small letters, while the table index and the end of the loop use
    // capitals.
    if (choice >= 'a' && choice <= 'z') choice = static_cast<char>(choice - 'a' + 'A');
    // Set after each answer, Q included, so InstallationScreen sets the text mode anew on leaving
    // after any visit here.
    ColoursChanged = true;
    if (choice >= 'A' && choice <= 'I') {
      const ColourItem& item = kItems[choice - 'A'];
      PromptColourNumber(50, item.row, background, "Bg", 0, 15);
      PromptColourNumber(60, item.row, foreground, "Fg", 0, 15);
      // Both numbers are at most 15, so the result fits in eight bits: 1 and 14 give 1 * 16 + 14 =
      // 30.
      item.attr = static_cast<uint16_t>(background * 16 + foreground);
    }
  } while (choice != 'Q');

  RestoreArea(2, 1, 1, 80, LastRow);
  GotoColRow(cursor_col, cursor_row);
}

}  // namespace koba
