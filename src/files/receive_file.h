// The receive file: what the receive window shows, written to a file the operator names.
#pragma once

#include <cstdint>

namespace pc {
class GlobalState;
}

namespace koba {

extern bool ReceiveFileIsOpen;

void OpenReceiveFile();   // Alt-F while no file is open
void CloseReceiveFile();  // with its message and pause
void WriteReceiveFile(uint8_t b);
// Closes an open receive file without a word, as the system closes a program's files when it
// ends (the exit handler, whatever the ending).
void ReleaseReceiveFile();

// Every global of this part, for keeping its state and putting it back.
void ReceiveFileGlobals(pc::GlobalState& each);

}  // namespace koba
