// KOBA.INI.
#pragma once

namespace koba {

bool ReadSettings();  // true when every line was read
void WriteSettings();

}  // namespace koba
