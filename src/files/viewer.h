// The file viewer: a text file over the whole screen, forwards only, page by page or line by
// line; in logbook mode (KOBA.LOG) with a find that lists every line holding a text.
#pragma once

namespace pc {
class GlobalState;
}

namespace koba {

extern bool ViewerOpen;   // the file is open and the viewer's screen is up
extern bool ViewerAtEnd;  // the end of the file has been shown

enum class ViewMode { File, Logbook };

// The whole viewer: Alt-V in file mode (the file from the picker), the disk logbook command in
// logbook mode (KOBA.LOG).
void ViewFile(ViewMode mode);

// Its steps. Those that return a flag return false when the viewer is to be left.
bool ViewerPage();
bool ViewerLine();
bool ViewerRestart();
bool ViewerFind();  // false after Esc while it waits for a key, or a read error
void ViewerClose();

// Every global of this part, for keeping its state and putting it back.
void ViewerGlobals(pc::GlobalState& each);

}  // namespace koba
