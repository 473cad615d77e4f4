// The disk logbook KOBA.LOG, the remark of a connection and the logbook command.
#include "files/logbook.h"

#include <cstdint>

#include "config/settings.h"
#include "files/adif_log.h"
#include "files/viewer.h"
#include "link/command_channel.h"
#include "link/controller.h"
#include "link/receive_stream.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/state.h"
#include "screen/line_input.h"
#include "screen/status_line.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace koba {

bool LogLineBegun = false;
std::string LogInfo;

namespace {

const std::string kLogName = "KOBA.LOG";
constexpr size_t kCallField = 10, kCallPad = 8, kMaxInfo = 35;

pc::dos::Handle LogHandle = -1;
// Where the begun line starts in KOBA.LOG: a line that cannot be written whole is cut off
// there, so that the file never ends in a part of a line that the next one would join.
uint32_t LineStart = 0;
// KOBA.LOG could not be written for the connection in progress: the operator has been told
// once, and no line is tried again until the link has left the connection.
bool LogFailed = false;

uint8_t Attr(uint16_t attr) { return static_cast<uint8_t>(attr); }

bool WriteLog(const std::string& text) {
  uint32_t written = 0;
  return pc::dos::Write(LogHandle, text.data(), static_cast<uint32_t>(text.size()), written) == 0 &&
         written == text.size();
}

void CloseLog() {
  pc::dos::Close(LogHandle);
  LogHandle = -1;
}

// A line that could not be written: what was written of it goes, the file is closed and the
// operator is told (not while the program ends at the host's request: no one reads it then).
void LineFailed() {
  pc::dos::Truncate(LogHandle, LineStart);
  CloseLog();
  if (!pc::EndRequested()) ShowError("Error: File: " + kLogName + " can not be written !!");
}

}  // namespace

std::string LogLineStart(const std::string& call, char mode, const std::string& date,
                         const std::string& time) {
  std::string field = call.substr(0, kCallField);
  if (field.size() < kCallPad) field.resize(kCallPad, ' ');
  return field + "  " + std::string(1, mode) + "  " + date + "  " + time;
}

void LogConnectionStart() {
  if (LinkState != 'K') {
    LogFailed = false;
    return;
  }
  if (LogLineBegun || LogFailed) return;
  // Append creates KOBA.LOG only when there is none; one that exists but cannot be opened
  // is never replaced.
  if (pc::dos::Append(pc::dos::NameInAnyCase(kLogName), LogHandle) != 0) {
    LogHandle = -1;
    LogFailed = true;
    ShowError("Error: File: " + kLogName + " can not be written !!");
    return;
  }
  if (pc::dos::FileSize(LogHandle, LineStart) != 0 ||
      !WriteLog(LogLineStart(PartnerCall, OpMode, DateText(), TimeText()))) {
    LineFailed();
    LogFailed = true;
    return;
  }
  LogLineBegun = true;
  AdifConnectionStart();
}

void CompleteLogLine() {
  // The connection has ended: the next one tries KOBA.LOG again and tells its own failure.
  LogFailed = false;
  if (!LogLineBegun) return;
  const bool written = WriteLog("..." + TimeText() + "  " + LogInfo + "\r\n");
  // Done before the failure's message, which may let an ending in that completes lines.
  LogLineBegun = false;
  if (written)
    CloseLog();
  else
    LineFailed();
  AdifConnectionEnd();  // its message may let an ending in, which finds the line completed
  LogInfo.clear();
  PartnerCall.clear();
}

void EnterLogInfo() {
  InputLine.clear();
  const uint8_t old_col = WhereCol();
  const uint8_t old_row = WhereRow();
  if (LinkState != 'K' || Settings.DiskLog == "OFF") {
    ShowError("Only when connected and disklog ON");
    return;
  }
  CurrentAttr = Attr(InputAttr);
  SaveArea(2, 17, 10, 64, 12);
  DrawFrame(17, 10, 64, 12);
  WriteText("Log info: ");
  InputLine = ReadLine();
  if (!InputLine.empty()) LogInfo = InputLine.substr(0, kMaxInfo);
  // The cursor goes back in either case: a remark leaves it in the frame otherwise.
  CurrentAttr = Attr(ReceiveAttr);
  RestoreArea(2, 17, 10, 64, 12);
  GotoColRow(old_col, old_row);
}

void ShowLogbook() {
  if (Settings.DiskLog == "ON") {
    CursorOff();
    WriteAt(2, LastRow, Attr(ErrorAttr),
            "                Logbook from disk   Alt-F=Find   Esc=Exit                     ");
    ViewFile(ViewMode::Logbook);
    return;
  }
  if (LinkState != 'S') {
    ShowError("Only when STAND BY !");
    return;
  }
  if (OpMode != 'P') {
    ShowError("Switch to Pactor first !");
    return;
  }
  SaveArea(1, 1, 1, 80, LastRow);
  CurrentAttr = Attr(InputAttr);
  DrawFrame(1, 1, 80, LastRow);
  const uint8_t old_col = WhereCol();
  const uint8_t old_row = WhereRow();
  SendText(ptc::Log);
  SendText(std::string(1, ptc::CR));
  pc::Delay(300);
  GotoColRow(2, 2);
  ShowControllerPage();
  pc::ReadKey();  // the key, then all that wait (an extended key's scan code among them)
  while (pc::KeyPressed()) pc::ReadKey();
  RestoreArea(1, 1, 1, 80, LastRow);
  GotoColRow(old_col, old_row);
}

void LogbookGlobals(pc::GlobalState& each) {
  each(LogLineBegun);
  each(LogInfo);
  each(LogHandle);
  each(LogFailed);
  each(LineStart);
}

}  // namespace koba
