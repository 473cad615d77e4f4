// The BIOS keyboard buffer (16 keystrokes; further keys wait in the host).
#pragma once

#include <cstdint>

namespace pc {

bool KeyPressed();  // a key waits in the buffer (safe point)
// Waits for a key. An extended key gives 0 first and its scan code at the next call.
uint8_t ReadKey();

}  // namespace pc
