// The file viewer.
#pragma once

namespace koba {

extern bool ViewerIsOpen;  // the viewer's open flag

enum class ViewMode { File, Logbook };
void ViewFile(ViewMode mode);  // Alt-V in file mode

}  // namespace koba
