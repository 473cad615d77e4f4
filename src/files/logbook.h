// The disk logbook KOBA.LOG.
#pragma once

#include <string>

namespace koba {

extern bool LogLineBegun;
extern std::string LogInfo;

void LogConnectionStart();
// Completes a begun line when the link returns to standby: "...", the clock text, two
// blanks, LogInfo and a line end; closes the file.
void CompleteLogLine();
void EnterLogInfo();  // Alt-I
void ShowLogbook();   // Alt-L

}  // namespace koba
