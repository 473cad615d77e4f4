// The printer LPT1: a byte sink whose writes can fail.
#pragma once

#include <cstdint>

namespace pc {

bool PrinterOpen();
bool PrinterWrite(uint8_t byte);
bool PrinterClose();

}  // namespace pc
