// The file picker: a framed window in which the operator walks through directories, ten
// entries a page, and chooses a file for sending, viewing or printing.
#pragma once

#include <string>

namespace koba {

// Opens the picker with the caller's title (" Transmit File ", " FileViewer ", " File Print ")
// and returns when the operator has chosen a file or pressed Esc. `InputLine` then holds the
// chosen file's full path, or is empty. The current directory is the one from before again.
void PickFile(const std::string& title);

// What a name stands for when it is not a file ("a FIFO (named pipe)", "a socket", "a character
// device", "a block device"); empty for a regular file, a directory or a name that is not there.
std::string NotAFileKind(const std::string& name);
// When the name is a FIFO, socket or device: tells the operator so ("Error: NAME is a FIFO
// (named pipe), not a file !!") and returns true. A file the operator names is refused so
// instead of waiting for whoever is at the other end.
bool RefuseNotAFile(const std::string& name);

}  // namespace koba
