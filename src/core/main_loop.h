// The main loop and the keyboard dispatch.
#pragma once

#include <cstdint>
#include <string>

namespace pc {
class GlobalState;
}

namespace koba {

extern uint8_t KeyChar;
extern uint8_t KeyScan;
struct PendingKeysType {
  uint8_t chars[8];
  uint8_t count = 0;
};
extern PendingKeysType PendingKeys;  // taken last in, first out
extern bool DumbTerminal;
extern uint16_t PollCounter;
extern uint16_t LastKeyMinute;
extern std::string LastClockText;

void PushPendingKey(uint8_t c);
// Runs passes until the operator asks for a new controller set-up (Shift-Tab, Alt-C in
// standby); then returns so the caller runs the set-up again. Leave and the quick ending
// unwind through it.
void MainLoop();
// The main loop's key: KeyChar and KeyScan, and after Enter an LF in PendingKeys for the next
// pass, so that a typed Enter is handled as CR and then LF.
void ReadKeyCode();
// A key for a window or prompt (the file picker, a question, a stop key): KeyChar and KeyScan
// only. The key is used there and nothing of it is left for the main loop.
void ReadWindowKey();
void UpdateClock();
// Whether the clock shows what UpdateClock would draw now.
bool ClockUpToDate();

// Every global of this part, for keeping its state and putting it back.
void MainLoopGlobals(pc::GlobalState& each);

}  // namespace koba
