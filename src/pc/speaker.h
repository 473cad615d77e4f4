// The PC speaker.
#pragma once

namespace pc {

void Sound(unsigned hz);  // 18 Hz or less gives no tone
void NoSound();

}  // namespace pc
