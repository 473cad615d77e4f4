// Transmitting files and the CQ texts.
#include "files/transmit_file.h"

namespace koba {

void TransmitFile() {}  // not built yet
void SendCqText() {}    // not built yet

}  // namespace koba
