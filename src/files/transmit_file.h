// Transmitting files and the CQ texts.
#pragma once

namespace koba {

void TransmitFile();  // Alt-S
void SendCqText();    // F8

}  // namespace koba
