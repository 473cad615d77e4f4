// What the parts of pc share among themselves; not for the program.
#pragma once

#include <cstdint>

#include "pc/host.h"
#include "pc/machine.h"
#include "pc/state.h"

namespace pc::internal {

const MachineConfig& Config();
Host* AttachedHost();  // nullptr while detached

// Power-on state of each part, called by Attach in this order.
void ResetVideo(uint8_t mode);
void ResetConsole();
void ResetKeyboard();
void ResetBus();
void ResetDos();

// Every global of each part, for keeping the machine's state and putting it back.
void VideoGlobals(GlobalState& each);
void ConsoleGlobals(GlobalState& each);
void KeyboardGlobals(GlobalState& each);
void BusGlobals(GlobalState& each);
void DosGlobals(GlobalState& each);

// Bus: moves waiting serial bytes into free UARTs and dispatches pending interrupts.
void ServiceBus();
// Time may have passed or a device changed outside the bus's view (a wait, a status poll, a
// child program): the next STI asks the devices again.
void BusMayHaveChanged();
uint64_t BytesReceived();  // bytes moved from host lines into UARTs since Attach
bool InHandler();

// Keyboard: moves waiting keys from the host into the BIOS buffer.
void FillKeyboard();
bool KeyWaiting();  // a key is in the BIOS buffer (or the second half of an extended key)

// Calls the program's end handler once the host has asked for an ending (not in a handler).
void CheckEnd();

// Clock: a held pause (pc::HoldPause) is waited out, the way PauseForKey waits its pause.
void SitOutPause();
bool InputHeld();  // a held pause keeps serial bytes in the host now
void ResetClock();
void ClockGlobals(GlobalState& each);

// Presents the screen and waits on the host until deadline_us (or earlier).
void WaitHost(uint64_t deadline_us);
// The same for a pause that only a key ends (Host::WaitForKey).
void WaitHostForKey(uint64_t deadline_us);
// The same for a designed pause that may end as late as latest_us (Host::WaitPaced).
void WaitHostPaced(uint64_t deadline_us, uint64_t latest_us);

}  // namespace pc::internal
