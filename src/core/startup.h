// Start-up, the controller set-up and the ways out.
#pragma once

#include <cstdint>
#include <string>

namespace pc {
class GlobalState;
}

namespace koba {

extern bool PtcReady;
extern int16_t FirmwareDigit;
extern uint16_t StartMode;
// A controller has answered the set-up at least once in this run.
extern bool ControllerReached;
// What was last shown of why no controller answers (lines parted by '\n'), for the words after
// an ending that never reached one.
extern std::string NoControllerText;

void StartUp();  // the start-up sequence, up to the first controller set-up
// Its first steps, before the settings are read: the cursor shape and the mode the program
// found kept, the adapter detected, the colour set chosen and the screen cleared.
void StartScreen();
void SetUpController();
void ResetSession();
void CheckReady();
void NoResponse();
// With a flush limit, each of its flushes ends after that many ms at the latest (an ending).
void ResetController(unsigned flush_limit_ms = 0);
[[noreturn]] void Leave();
void ExitHandler(bool run_time_error);
void Reconfigure();

// Every global of this part, for keeping its state and putting it back.
void StartUpGlobals(pc::GlobalState& each);

}  // namespace koba
