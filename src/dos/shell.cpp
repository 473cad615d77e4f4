// The DOS shell and the external editor.
#include "dos/shell.h"

namespace koba {

void DosShell() {}   // not built yet
void RunEditor() {}  // not built yet

}  // namespace koba
