// Printing a file on LPT1.
#pragma once

#include <cstdint>

namespace pc {
class GlobalState;
}

namespace koba {

// The current print run: a write to the printer or a read of the file has failed.
extern bool PrinterError;
extern bool ReadError;

void PrintFile();              // Alt-P
void PrinterPut(uint8_t byte);  // one byte to the printer, unless it has failed in this run

// Every global of this part, for keeping its state and putting it back.
void PrintingGlobals(pc::GlobalState& each);

}  // namespace koba
