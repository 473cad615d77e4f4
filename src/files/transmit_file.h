// Transmitting files and the CQ texts: a disk file goes to the controller as if it were typed,
// paced by the flow control and the character delays.
#pragma once

#include <string>

namespace pc {
class GlobalState;
}

namespace koba {

void TransmitFile();  // Alt-S: a file chosen with the picker, over a link, unproto, FEC or mailbox
void SendCqText();    // F8: the CQ text of the mode (KOBA.CQP, KOBA.CQA, KOBA.CQB)

// Opens the file for sending and copies its name to InputLine; shows the error itself and
// tells whether the file is open.
bool OpenTransmitFile(const std::string& name);
// Sends the open file, every byte once however often the controller stops the flow, until its
// end, a read error, Esc, standby, the loss of the transmit direction or phasing; then closes it.
void SendFileBytes();

// Every global of this part, for keeping its state and putting it back.
void TransmitFileGlobals(pc::GlobalState& each);

}  // namespace koba
