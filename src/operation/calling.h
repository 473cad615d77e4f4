// Calling a station.
#pragma once

#include <string>

namespace pc {
class GlobalState;
}

namespace koba {

extern std::string LastCall;

void CallPrompt();      // F5
// The state rules of every call, from the prompt or the call list: nothing while a call runs, a
// refusal in RTTY, while connected, in FEC or unproto (told with the warning), and listening
// ended first. True when a call may be placed now.
bool ReadyToCall();
// In AMTOR a call is a SelCall of 4 characters; true (and told) when this one is not.
bool SelCallRefused(const std::string& call);
void PlaceCall(const std::string& call);
void EditPartnerCall(); // Alt-K

// Every global of this part, for keeping its state and putting it back.
void CallingGlobals(pc::GlobalState& each);

}  // namespace koba
