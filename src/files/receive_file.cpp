// The receive file.
#include "files/receive_file.h"

namespace koba {

bool ReceiveFileIsOpen = false;

void OpenReceiveFile() {}                          // not built yet
void CloseReceiveFile() { ReceiveFileIsOpen = false; }  // not built yet
void WriteReceiveFile(uint8_t b) {}                // not built yet: no file is ever open

}  // namespace koba
