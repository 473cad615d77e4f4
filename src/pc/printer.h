// The printer LPT1: a byte sink whose writes can fail.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

bool PrinterOpen();
bool PrinterWrite(uint8_t byte);
bool PrinterClose();
// Why the last job failed, in a few words; empty when nothing more is known.
std::string PrinterFault();

}  // namespace pc
