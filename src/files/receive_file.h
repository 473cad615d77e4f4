// The receive file.
#pragma once

#include <cstdint>

namespace koba {

extern bool ReceiveFileIsOpen;

void OpenReceiveFile();
void CloseReceiveFile();
void WriteReceiveFile(uint8_t b);

}  // namespace koba
