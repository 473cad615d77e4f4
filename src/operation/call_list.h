// The call list KOBA.CAL.
#pragma once

#include <cstdint>
#include <string>

namespace koba {

extern std::string CallList[10];  // slots 1-10 at index 0-9; only slots 1-9 are filled
extern uint8_t CallListCount;     // the entries listed, 0-9
extern bool CallListPresent;

void LoadCallList();
void ChooseFromCallList();  // Alt-F5

}  // namespace koba
