// The scrollback buffer of received text: one circular store in a DOS memory block, and the
// viewer that pages back through it (Alt-B).
#pragma once

#include <cstdint>
#include <string>

namespace pc {
class GlobalState;
}

namespace koba {

// The buffer's state. Its size is the setting ScrollbackSize itself (0: disabled), which
// ScrollbackAlloc may lower; positions run from 1 to the size.
struct ScrollbackRecord {
  uint16_t Segment = 0;  // the memory block; 0 while none is held
  uint16_t Head = 1;     // the oldest stored byte
  uint16_t Tail = 1;     // where the next byte goes
  uint16_t Count = 0;    // bytes stored, soft line breaks included
  uint8_t Column = 0;    // bytes stored since the last line end
  // The viewer's two edges, counted in bytes from Head: TopReader is where the text of the top
  // line on screen begins, BottomReader where the text of the bottom line ends (at its line
  // end, or at Count for the newest line). ShownLines counts the rows that hold a line.
  uint16_t TopReader = 0;
  uint16_t BottomReader = 0;
  uint8_t ShownLines = 0;
};
extern ScrollbackRecord Scrollback;
inline uint16_t& Count = Scrollback.Count;  // read by the status line

void ScrollbackAlloc();  // an empty buffer; may lower ScrollbackSize
void ScrollbackFree();
void ScrollbackStore(uint8_t b);
void ScrollbackView();  // Alt-B

// A line ends at a soft break (NUL), an LF, a CR, or a CR LF pair, alike in both directions.
// ReadLineBack gives the line above the top line and makes it the top line; ReadLineForward
// gives the line below the bottom line and makes it the bottom line. Tabs are expanded. Both
// give an empty text at their end of the buffer (TopReader 0, BottomReader Count).
std::string ReadLineBack();
std::string ReadLineForward();

// Every global of this part, for keeping its state and putting it back.
void ScrollbackGlobals(pc::GlobalState& each);

}  // namespace koba
