// The device behind the open COM port: one that goes away (a USB adapter pulled) is told
// with its reason, and one that comes back is programmed anew, so that the controller on it
// can be set up again.
#pragma once

#include <string>

namespace pc {
class GlobalState;
}

namespace koba {

// The message line while the port's device is gone ("COM1 lost: ..."); empty otherwise.
extern std::string PortLostText;

enum class PortChange { None, Lost, Back };

// Looks at the port's device: Lost the first time it is found gone (PortLostText says why),
// Back when it is there again or has been replaced by a new device since the last look (the
// port is then closed and opened again with the settings); None otherwise.
PortChange WatchPort();

// Whether the open port's device has gone (a USB adapter pulled): what is written to it goes
// nowhere, and no XON or status report will come from it. Changes nothing; WatchPort tells it.
bool PortDeviceGone();

// Every global of this part, for keeping its state and putting it back.
void PortWatchGlobals(pc::GlobalState& each);

}  // namespace koba
