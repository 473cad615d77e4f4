/*
 * Drives the attached host's speaker, keeping no tone state here.
 */
#include "pc/speaker.h"

#include "pc/machine.h"

namespace pc {

// Sound(18) passes 0, which silences a sounding tone; Sound(19) passes 19.
void Sound(unsigned hz) { host().Tone(hz <= 18 ? 0 : hz); }

void NoSound() { host().Tone(0); }

}  // namespace pc
