// Calling a station.
#include "operation/calling.h"

namespace koba {

std::string LastCall;

void CallPrompt() {}                      // not built yet
void PlaceCall(const std::string& call) {}  // not built yet
void EditPartnerCall() {}                 // not built yet

}  // namespace koba
