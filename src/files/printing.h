// Printing a file on LPT1.
#pragma once

namespace koba {

void PrintFile();  // Alt-P

}  // namespace koba
