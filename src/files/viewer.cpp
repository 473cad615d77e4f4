// The file viewer.
#include "files/viewer.h"

namespace koba {

bool ViewerIsOpen = false;

void ViewFile(ViewMode mode) {}  // not built yet

}  // namespace koba
