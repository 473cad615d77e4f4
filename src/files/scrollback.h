// The scrollback buffer of received text.
#pragma once

#include <cstdint>

namespace koba {

extern uint16_t Count;  // bytes held

void ScrollbackAlloc();
void ScrollbackFree();
void ScrollbackStore(uint8_t b);
void ScrollbackView();  // Alt-B

}  // namespace koba
