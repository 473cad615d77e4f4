// Start-up, the controller set-up and the ways out.
#pragma once

#include <cstdint>

namespace koba {

extern bool PtcReady;
extern int16_t FirmwareDigit;
extern uint16_t StartMode;

void StartUp();  // the start-up sequence, up to the first controller set-up
void SetUpController();
void ResetSession();
void CheckReady();
void NoResponse();
void ResetController();
[[noreturn]] void Leave();
void ExitHandler(bool run_time_error);
void Reconfigure();

}  // namespace koba
