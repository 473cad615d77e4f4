// Code page 437 and Unicode for the terminal: the pc layer's table.
#pragma once

#include "pc/cp437.h"

namespace hostreal {

using pc::AppendUtf8;
using pc::Cp437Glyph;
using pc::UnicodeToCp437;

}  // namespace hostreal
