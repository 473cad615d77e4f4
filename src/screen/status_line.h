// The status line, the function-key bar, the help screen, the title window and the date text.
#pragma once

#include <string>

namespace koba {

extern bool KeyBarShown;

void DrawStatusLine();
void ShowKeyBar();
void ShowHelp();
void ShowTitle();
std::string DateText();

}  // namespace koba
