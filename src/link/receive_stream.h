// The receive stream decoder: routes the controller's marked text to the windows, the
// scrollback buffer and the receive file, and decodes its status byte into the mode and link
// state.
#pragma once

#include <cstdint>
#include <string>

namespace pc {
class GlobalState;
}

namespace koba {

extern char OpMode;       // 'P' PACTOR, 'A' AMTOR, 'B' RTTY
extern char LinkState;    // ' ', 'S', 'C', 'K', 'L', 'U'
extern char StandbyMode;  // the mode last chosen with F2 or F3
extern bool TempAmtor;
extern std::string StatusBits;    // eight '0'/'1'
extern std::string LinkBits;      // bits 6-4
extern std::string TransmitBit;   // bit 3
extern std::string ProtocolBits;  // bits 2-0
extern bool Transmitting;
extern bool Phasing;
extern std::string LastStatusText;
extern bool AmtorErrorMark;
extern bool UpperCaseAmtor;
extern std::string PartnerCall;
extern std::string TerminalText;

void ProcessReceived();
// ProcessReceived for a pass of the main loop: a status report that changes nothing may leave
// its pause held (pc::HoldPause), for the loop's idle wait to take in.
void ProcessReceivedInPass();
std::string LinkStateText();      // 8 characters; applies its state changes
std::string ProtocolStateText();  // 5 characters
void ReadStatusReport();
void ApplyStatusReport();
std::string BinaryText(uint8_t b);
void ReadConnectLine();
void AnswerBack();

// Every global of this part, for keeping its state and putting it back.
void ReceiveStreamGlobals(pc::GlobalState& each);

}  // namespace koba
