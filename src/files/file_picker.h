// The file picker: a framed window in which the operator walks through directories, ten
// entries a page, and chooses a file for sending, viewing or printing.
#pragma once

#include <string>

namespace koba {

// Opens the picker with the caller's title (" Transmit File ", " FileViewer ", " File Print ")
// and returns when the operator has chosen a file or pressed Esc. `InputLine` then holds the
// chosen file's full path, or is empty. The current directory is the one from before again.
void PickFile(const std::string& title);

}  // namespace koba
