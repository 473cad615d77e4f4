// The DOS shell and the external editor.
#pragma once

namespace koba {

void DosShell();   // Alt-O
void RunEditor();  // Alt-A

}  // namespace koba
