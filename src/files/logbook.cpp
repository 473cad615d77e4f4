// The disk logbook KOBA.LOG.
#include "files/logbook.h"

namespace koba {

bool LogLineBegun = false;
std::string LogInfo;

void LogConnectionStart() {}                  // not built yet
void CompleteLogLine() { LogLineBegun = false; }  // not built yet
void EnterLogInfo() {}                        // not built yet
void ShowLogbook() {}                         // not built yet

}  // namespace koba
