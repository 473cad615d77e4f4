// The session journal (koba --journal FILE): every line received, every line sent and every
// change of the link state, appended to the file with an ISO 8601 time stamp and a direction
// mark, each line written as soon as it ends. The file is UTF-8: the text as the screen shows
// its code page 437 characters, control codes as their Unicode control pictures (U+2400 on).
// A line under way when the link state changes (a lost device included) or the program ends
// is written then, with its own time, and ends in "…[cut]".
#pragma once

#include <cstdint>
#include <string>

namespace pc {
class GlobalState;
}

namespace koba {

extern std::string JournalName;  // the file; empty: no journal

void JournalReceived(uint8_t c);  // text from the station
void JournalSent(uint8_t c);      // text handed to the controller for the air
void JournalLinkState();          // notes a change of mode, link state or partner
void JournalClose();              // writes what is begun, as cut, and closes the file

// Every global of this part, for keeping its state and putting it back.
void JournalGlobals(pc::GlobalState& each);

}  // namespace koba
