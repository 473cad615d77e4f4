// The disk logbook KOBA.LOG: one line per connection, begun at the first status poll of the
// connection and completed when the link returns to standby; the remark (Alt-I) and the
// logbook command (Alt-L), from disk or from the controller.
#pragma once

#include <string>

namespace pc {
class GlobalState;
}

namespace koba {

extern bool LogLineBegun;    // a line is begun and KOBA.LOG stays open for its completion
extern std::string LogInfo;  // the remark of the current connection, at most 35 characters

// At a status poll while DiskLog is "ON" and PartnerCall is known: begins the line of a
// connection (call, mode, date, start time) unless one is begun already.
void LogConnectionStart();
// Completes a begun line ("...", the clock text, two blanks, LogInfo, CR LF), closes the file
// and empties LogInfo and PartnerCall. Nothing happens while no line is begun. Called at the
// standby report, before a new controller set-up and at every ending of the program.
void CompleteLogLine();
void EnterLogInfo();  // Alt-I
void ShowLogbook();   // Alt-L

// The log line's first part as LogConnectionStart writes it.
std::string LogLineStart(const std::string& call, char mode, const std::string& date,
                         const std::string& time);

// Every global of this part, for keeping its state and putting it back.
void LogbookGlobals(pc::GlobalState& each);

}  // namespace koba
