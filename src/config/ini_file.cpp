// KOBA.INI.
#include "config/ini_file.h"

namespace koba {

bool ReadSettings() { return false; }  // not built yet: the built-in values are used
void WriteSettings() {}                // not built yet

}  // namespace koba
