// The mode commands of the function keys.
#include "operation/mode_commands.h"

namespace koba {

uint16_t RttyBaud = 45;
bool Unproto200 = false;
bool PactorHelpSaved = false, AmtorHelpSaved = false;

void PactorStandby() {}   // not built yet
void AmtorStandby() {}    // not built yet
void RttyStandby() {}     // not built yet
void AskRttyBaud() {}     // not built yet
void ToggleListen() {}    // not built yet
void ToggleUnproto() {}   // not built yet
void ShowAll() {}         // not built yet
void PactorHelp() {}      // not built yet
void AmtorHelp() {}       // not built yet
void HardDisconnect() {}  // not built yet

}  // namespace koba
