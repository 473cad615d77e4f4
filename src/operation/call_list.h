// The call list KOBA.CAL.
#pragma once

#include <cstdint>
#include <string>

namespace pc {
class GlobalState;
}

namespace koba {

extern std::string CallList[10];  // slots 1-10 at index 0-9; only slots 1-9 are filled
extern uint8_t CallListCount;     // the entries listed, 0-9
extern bool CallListPresent;

void LoadCallList();
void ChooseFromCallList();  // Alt-F5

// Every global of this part, for keeping its state and putting it back.
void CallListGlobals(pc::GlobalState& each);

}  // namespace koba
