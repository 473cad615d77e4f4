// The command channel: paced sending to the controller, line-end normalisation of what it
// sends back, the flush that discards unwanted echoes, and the controller page.
#pragma once

#include <cstdint>
#include <string>

namespace pc {
class GlobalState;
}

namespace koba {

extern bool LineFeedDue;     // the last character ReadChar returned was CR
extern uint16_t FlushPause;  // ms; 170, not a setting
// False from the moment a command sets LinkState itself with no flush after its command
// (leaving listen for the call prompt, RTTY transmit on) until the next status request goes
// out: a status reply meanwhile answers a request made before the command, and tells of the
// state the command has just left.
extern bool StatusAskedSinceCommand;

// While the controller holds our sending, the serial driver's transmit queue keeps what is
// sent; typing leaves this much of it for the commands, and what does not fit is refused with
// the message.
constexpr uint16_t CommandRoom = 32;
inline const std::string TransmitQueueFull = "  PTC buffer full - wait, not sent  ";

// Sends c with its pause. False when the serial driver could not take it (its transmit
// queue is full while the controller holds our sending); a status request that cannot go out
// now counts as taken, it is asked again at the next poll.
bool SendChar(uint8_t c);
// Sends what waits in the serial driver's transmit queue since the controller's XOFF, as typed
// characters go out: each with its pause (LineDelay after a CR, CharDelay after any other); a
// new XOFF stops it at once, before the next byte.
void SendQueued();
void SendText(const std::string& s);
uint8_t ReadChar();
bool CharReady();
// With a limit, the discarding ends after limit_ms at the latest, however long the controller
// goes on sending (an ending must not wait for it).
void FlushInput(unsigned limit_ms = 0);
// Copies the controller's answer into the output window for as long as it keeps coming.
void ShowControllerPage();

// Every global of this part, for keeping its state and putting it back.
void CommandChannelGlobals(pc::GlobalState& each);

}  // namespace koba
