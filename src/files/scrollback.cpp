// The scrollback buffer of received text.
#include "files/scrollback.h"

namespace koba {

uint16_t Count = 0;

void ScrollbackAlloc() { Count = 0; }  // not built yet: no memory is taken
void ScrollbackFree() { Count = 0; }   // not built yet
void ScrollbackStore(uint8_t b) {}     // not built yet: nothing is kept
void ScrollbackView() {}               // not built yet

}  // namespace koba
