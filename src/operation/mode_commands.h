// The mode commands of the function keys.
#pragma once

#include <cstdint>

#include "screen/windows.h"

namespace pc {
class GlobalState;
}

namespace koba {

extern uint16_t RttyBaud;
extern bool Unproto200;
extern bool PactorHelpSaved, AmtorHelpSaved;
// The captured help pages. They are kept apart from the five save pages, which every window
// of the main screen shares, so that a later Alt-F2 or Alt-F3 shows the controller's page and
// not whatever window last covered it.
extern SavePage PactorHelpPage, AmtorHelpPage;

void PactorStandby();   // F2
void AmtorStandby();    // F3
void RttyStandby();     // F4
void AskRttyBaud();
void ToggleListen();    // F6
void ToggleUnproto();   // F7, Alt-F7 in PACTOR
void ShowAll();         // F9
void PactorHelp();      // Alt-F2
void AmtorHelp();       // Alt-F3
void HardDisconnect();  // Ctrl-F2 (acts in PACTOR), Ctrl-F3 (in AMTOR), told by KeyScan

// Every global of this part, for keeping its state and putting it back.
void ModeCommandsGlobals(pc::GlobalState& each);

}  // namespace koba
