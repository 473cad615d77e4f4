// The radio's frequency: a device of the pc like the printer, read by the host in the
// background and handed over when the program asks.
#pragma once

#include "pc/host.h"

namespace pc {

// The last known frequency and whether the rig still answers. Never waits.
RigStatus Rig();

}  // namespace pc
