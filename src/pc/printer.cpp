/*
 * Passes each printer call straight to the attached host; with none attached, host() throws
 * std::logic_error.
 */
#include "pc/printer.h"

#include "pc/machine.h"

namespace pc {

bool PrinterOpen() { return host().PrinterOpen(); }
bool PrinterWrite(uint8_t byte) { return host().PrinterWrite(byte); }
bool PrinterClose() { return host().PrinterClose(); }
std::string PrinterFault() { return host().PrinterFault(); }

}  // namespace pc
