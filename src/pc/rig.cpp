/*
 * Asks the attached host afresh on each call, keeping no copy.
 */
#include "pc/rig.h"

#include "pc/machine.h"

namespace pc {

RigStatus Rig() { return host().Rig(); }

}  // namespace pc
