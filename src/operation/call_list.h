// The call list KOBA.CAL.
#pragma once

namespace koba {

extern bool CallListPresent;

void LoadCallList();
void ChooseFromCallList();  // Alt-F5

}  // namespace koba
