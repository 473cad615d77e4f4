// Line input, the field prompts and the number formatters shared by all dialogs.
#pragma once

#include <cstdint>
#include <string>

namespace pc {
class GlobalState;
}

namespace koba {

extern bool ColoursChanged;
extern std::string InputLine;  // filled by prompts; the file picker returns its choice here

// A character that may stand in a text that goes to the controller or into a file line: no
// control character (below 20h) and no DEL (7Fh).
bool IsTextChar(uint8_t c);
// The text without the characters that IsTextChar refuses.
std::string TextChars(const std::string& text);

// Reads a line at the cursor: letters in capitals (kept as typed with keep_case, for file
// names), empty after Esc. With text_only, characters that are no text characters (IsTextChar)
// are neither taken nor echoed. Past 255 characters a key is echoed but not kept; past a shorter
// max_length it is neither kept nor echoed.
std::string ReadLine(bool keep_case = false, bool text_only = false, size_t max_length = 255);

enum class CaseRule { Upper, Lower };
// Takes no control characters into the text, so that a value never holds a line end or a
// Ctrl-Z that would split or cut the file it is saved in.
std::string PromptText(uint8_t col, uint8_t row, const std::string& label,
                       const std::string& current, bool keep_case = false,
                       size_t max_length = 255);
void PromptChoice(uint8_t col, uint8_t row, char& field, CaseRule rule, const std::string& label,
                  const std::string& allowed);
void PromptNumber(uint8_t col, uint8_t row, uint8_t& field, const std::string& label,
                  uint16_t lowest, uint16_t highest);
void PromptNumber(uint8_t col, uint8_t row, uint16_t& field, const std::string& label,
                  uint16_t lowest, uint16_t highest);

std::string ExpandTabs(const std::string& text);
std::string NumText(long value);
std::string HexText(uint16_t value);

// Every global of this part, for keeping its state and putting it back.
void LineInputGlobals(pc::GlobalState& each);

}  // namespace koba
