// The call list KOBA.CAL.
#include "operation/call_list.h"

namespace koba {

bool CallListPresent = false;

void LoadCallList() {}        // not built yet
void ChooseFromCallList() {}  // not built yet

}  // namespace koba
