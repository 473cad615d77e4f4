// The line editor, the three field prompts, tab expansion and the number formatters.
#include "screen/line_input.h"

#include <charconv>
#include <cmath>

#include "pc/keyboard.h"
#include "pc/state.h"
#include "screen/video.h"

namespace koba {

// While this is set, ReadLine leaves the typed text on the screen instead of blanking it.
bool ColoursChanged = false;
std::string InputLine;

namespace {

constexpr uint8_t kBackspace = 8, kTab = 9, kReturn = 13, kEscape = 27;
constexpr size_t kMaxText = 255;

// The decimal real number of a line: digits with an optional sign, fraction and exponent.
bool ParseReal(const std::string& line, double& value) {
  const char* first = line.data();
  const char* last = first + line.size();
  while (first != last && *first == ' ') ++first;
  // from_chars takes no leading '+', so one is stepped over; in "+-5" it stays and makes the parse
  // fail.
  if (first != last && *first == '+' && last - first > 1 && first[1] != '-') ++first;
  auto [end, error] = std::from_chars(first, last, value);
  // Trailing characters, as in "12x", are refused, and so are "inf" and "nan", which from_chars
  // accepts.
  return error == std::errc() && end == last && std::isfinite(value);
}

// Asks again until the line is a number in range; an empty line, which Esc also gives, keeps the
// field. highest must fit into Field, or the cast would overflow.
template <typename Field>
void AskNumber(uint8_t col, uint8_t row, Field& field, const std::string& label,
               uint16_t lowest, uint16_t highest) {
  for (;;) {
    GotoColRow(col, row);
    WriteText(label + " <" + NumText(field) + ">?");
    CursorOn();
    std::string line = ReadLine();
    CursorOff();
    if (line.empty()) return;
    double value;
    // The range is tested before the cast cuts the fraction: 12.7 becomes 12, but 10.5 is refused
    // when highest is 10.
    if (ParseReal(line, value) && value >= lowest && value <= highest && line.size() <= 5) {
      field = static_cast<Field>(value);
      return;
    }
  }
}

}  // namespace

bool IsTextChar(uint8_t c) { return c >= 0x20 && c != 0x7F; }

std::string TextChars(const std::string& text) {
  std::string out;
  for (char c : text)
    if (IsTextChar(static_cast<uint8_t>(c))) out += c;
  return out;
}

std::string ReadLine(bool keep_case, bool text_only, size_t max_length) {
  uint8_t c0 = WhereCol();
  uint8_t r0 = WhereRow();
  std::string result;
  uint8_t key;
  do {
    key = pc::ReadKey();
    if (key == kEscape) return "";
    // key stays 0 here: a scan code of 13 stored in it would end the loop as Return does.
    if (key == 0) {
      pc::ReadKey();  // the scan code of an extended key; the key is ignored
      continue;
    }
    if (text_only && !IsTextChar(key) && key != kReturn && key != kBackspace) continue;
    if (!keep_case && key >= 'a' && key <= 'z') key = static_cast<uint8_t>(key - 'a' + 'A');
    if (key != kReturn && key != kBackspace) {
      // Past a text's 255 characters a key is echoed and not kept; past a shorter bound of
      // the field it is neither, so that the field shows what it takes.
      if (result.size() >= max_length && max_length < kMaxText) continue;
      if (result.size() < kMaxText) result += static_cast<char>(key);
      WriteText(std::string(1, static_cast<char>(key)));
    } else if (key == kBackspace) {
      uint8_t col = WhereCol();
      // Measured from the starting column, so Backspace can't erase the label.
      if (col > c0) {
        GotoColRow(static_cast<uint8_t>(col - 1), r0);
        WriteText(" ");
        GotoColRow(static_cast<uint8_t>(col - 1), r0);
        if (!result.empty()) result.pop_back();
      }
    }
  } while (key != kReturn);
  // The length is at most 255, which just fits uint8_t. After Esc this is not reached and the echo
  // stays.
  if (!ColoursChanged) BlankAt(c0, r0, static_cast<uint8_t>(result.size()));
  return result;
}

std::string PromptText(uint8_t col, uint8_t row, const std::string& label,
                       const std::string& current, bool keep_case, size_t max_length) {
  GotoColRow(col, row);
  WriteText(label + " <" + current + ">?");
  CursorOn();
  std::string line = ReadLine(keep_case, true, max_length);
  CursorOff();
  // An empty line keeps the current text, so this prompt can't clear a field.
  return line.empty() ? current : line;
}

void PromptChoice(uint8_t col, uint8_t row, char& field, CaseRule rule, const std::string& label,
                  const std::string& allowed) {
  for (;;) {
    GotoColRow(col, row);
    WriteText(label + " <" + std::string(1, field) + ">?");
    CursorOn();
    uint8_t key = pc::ReadKey();
    if (key == kReturn || key == kEscape) {
      CursorOff();
      return;
    }
    CursorOff();
    if (key == 0) {
      pc::ReadKey();  // an extended key is no choice; ask again
      continue;
    }
    // Clearing bit 20h turns 'n' (6Eh) into 'N' (4Eh), but also '1' (31h) into 11h, so with Upper
    // a digit in allowed can't be chosen.
    key = rule == CaseRule::Upper ? static_cast<uint8_t>(key & ~0x20)
                                  : static_cast<uint8_t>(key | 0x20);
    if (allowed.find(static_cast<char>(key)) != std::string::npos) {
      field = static_cast<char>(key);
      return;
    }
  }
}

void PromptNumber(uint8_t col, uint8_t row, uint8_t& field, const std::string& label,
                  uint16_t lowest, uint16_t highest) {
  AskNumber(col, row, field, label, lowest, highest);
}

void PromptNumber(uint8_t col, uint8_t row, uint16_t& field, const std::string& label,
                  uint16_t lowest, uint16_t highest) {
  AskNumber(col, row, field, label, lowest, highest);
}

// A tab gives at least one blank and fills up to the next multiple of 8: "AB" and a tab become 8
// characters, and a tab at 8 leads to 16. The result stops at 255.
std::string ExpandTabs(const std::string& text) {
  std::string result;
  for (char ch : text) {
    if (result.size() >= kMaxText) break;
    if (ch == kTab) {
      do {
        result += ' ';
      } while (result.size() % 8 != 0 && result.size() < kMaxText);
    } else {
      result += ch;
    }
  }
  return result;
}

// Cuts to the first five characters, sign included: 123456 gives "12345".
std::string NumText(long value) { return std::to_string(value).substr(0, 5); }

// Digits come out lowest first and go in at the front. The loop runs once even for 0, which gives
// "00"; 3F8h stays at three digits.
std::string HexText(uint16_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  if (text.size() == 1) text.insert(text.begin(), '0');
  return text;
}

void LineInputGlobals(pc::GlobalState& each) {
  each(ColoursChanged);
  each(InputLine);
}

}  // namespace koba
