// Printing a file on LPT1.
#pragma once

#include <cstdint>

namespace koba {

// The current print run: a write to the printer or a read of the file has failed.
extern bool PrinterError;
extern bool ReadError;

void PrintFile();              // Alt-P
void PrinterPut(uint8_t byte);  // one byte to the printer, unless it has failed in this run

}  // namespace koba
