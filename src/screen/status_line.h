// The status line, the function-key bar, the help screen, the title window and the date text.
#pragma once

#include <string>

namespace pc {
class GlobalState;
}

namespace koba {

extern bool KeyBarShown;

void DrawStatusLine();
// Whether the status line, drawn now, would show on its row what stands there already. When it
// would, all that drawing it leaves behind is done (its cells stand as they are); when it would
// not (a message stands there), the row and the cursor are left as they are. Either way the
// changes of state that drawing makes are made. False at once, with nothing changed, while the
// row shows the lost port's message or dumb terminal mode.
bool StatusLineStands();
void ShowKeyBar();
void ShowHelp();
void ShowTitle();
std::string DateText();

// Every global of this part, for keeping its state and putting it back.
void StatusLineGlobals(pc::GlobalState& each);

}  // namespace koba
