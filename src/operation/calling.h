// Calling a station.
#pragma once

#include <string>

namespace koba {

extern std::string LastCall;

void CallPrompt();      // F5
void PlaceCall(const std::string& call);
void EditPartnerCall(); // Alt-K

}  // namespace koba
