// KOBA.INI: the settings record in 39 lines, one value a line, in a fixed order.
#pragma once

#include <string_view>

namespace koba {

extern const char* const IniFileName;  // "KOBA.INI", found whatever the case of its name
extern const char* const IniNewName;   // the new file that Save writes beside it first

// Fills the record from KOBA.INI; true when all 39 lines were read. Values out of their range
// are replaced (KeepSettingsInRange) whether or not the file was read to its end.
bool ReadSettings();
// Fills the record from the bytes of a KOBA.INI read by other means (koba --adif takes the
// station's call from it), as ReadSettings does but without range checks and messages; true
// when all 39 lines were read.
bool StoreSettingsText(std::string_view file);
// Writes KOBA.INI from the record and reports the outcome on the message line.
void WriteSettings();

}  // namespace koba
