// The status line, the function-key bar, the help screen, the title window and the date text.
#pragma once

#include <string>

namespace pc {
class GlobalState;
}

namespace koba {

extern bool KeyBarShown;

void DrawStatusLine();
void ShowKeyBar();
void ShowHelp();
void ShowTitle();
std::string DateText();

// Every global of this part, for keeping its state and putting it back.
void StatusLineGlobals(pc::GlobalState& each);

}  // namespace koba
