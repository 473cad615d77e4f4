// Printing a file on LPT1.
#include "files/printing.h"

namespace koba {

void PrintFile() {}  // not built yet

}  // namespace koba
