// Line input, the field prompts and the number formatters shared by all dialogs.
#pragma once

#include <cstdint>
#include <string>

namespace koba {

extern bool ColoursChanged;
extern std::string InputLine;  // filled by prompts; the file picker returns its choice here

// Reads a line at the cursor: letters in capitals (kept as typed with keep_case, for file
// names), empty after Esc. With text_only, control characters (below 20h) are neither taken
// nor echoed.
std::string ReadLine(bool keep_case = false, bool text_only = false);

enum class CaseRule { Upper, Lower };
// Takes no control characters into the text, so that a value never holds a line end or a
// Ctrl-Z that would split or cut the file it is saved in.
std::string PromptText(uint8_t col, uint8_t row, const std::string& label,
                       const std::string& current, bool keep_case = false);
void PromptChoice(uint8_t col, uint8_t row, char& field, CaseRule rule, const std::string& label,
                  const std::string& allowed);
void PromptNumber(uint8_t col, uint8_t row, uint8_t& field, const std::string& label,
                  uint16_t lowest, uint16_t highest);
void PromptNumber(uint8_t col, uint8_t row, uint16_t& field, const std::string& label,
                  uint16_t lowest, uint16_t highest);

std::string ExpandTabs(const std::string& text);
std::string NumText(long value);
std::string HexText(uint16_t value);

}  // namespace koba
