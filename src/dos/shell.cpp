// The DOS shell and the external editor: the screen and the keyboard go to the command
// interpreter meanwhile; the serial driver keeps receiving and its ring is shown afterwards.
#include "dos/shell.h"

#include <string>

#include "config/settings.h"
#include "core/main_loop.h"
#include "core/startup.h"
#include "pc/console.h"
#include "pc/dos.h"
#include "screen/status_line.h"
#include "screen/text_windows.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace koba {

namespace {

constexpr uint8_t kChildAttr = 7;  // light grey on black

const std::string ShellBanner =
    "                  DOS shell Back to the program with EXIT                       ";

// The cursor's place and the whole screen into save page 1, then the start mode, which also
// clears the screen.
struct SavedCursor {
  uint8_t col, row;
};
SavedCursor LeaveScreen() {
  SavedCursor at{WhereCol(), WhereRow()};
  SaveArea(1, 1, 1, 80, LastRow);
  pc::con::TextMode(StartMode);
  return at;
}

// A command interpreter that cannot be started is not reported: the screen is set up again
// as after a normal return.
void RunInterpreter(const std::string& tail) {
  int exit_code = 0;
  pc::dos::Exec(pc::dos::GetEnv("ComSpec"), tail, exit_code);
}

// "NONE", the default, stands for no editor. Only a capital N counts, so that editors named
// nano or nvim run.
bool EditorConfigured() {
  return !Settings.EditorPath.empty() && Settings.EditorPath[0] != 'N';
}

}  // namespace

void DosShell() {
  SavedCursor at = LeaveScreen();
  WriteAt(1, 1, static_cast<uint8_t>(WindowAttr), ShellBanner);
  CurrentAttr = kChildAttr;
  RunInterpreter("");
  SetTextMode();
  CurrentAttr = static_cast<uint8_t>(ReceiveAttr);
  RestoreArea(1, 1, 1, 80, LastRow);
  OutputWindow(1, TopRow, 80, static_cast<uint8_t>(LastRow - 1));
  GotoColRow(at.col, at.row);
}

void RunEditor() {
  if (!EditorConfigured()) return;
  SavedCursor at = LeaveScreen();
  CurrentAttr = kChildAttr;
  // The command line is the operator's own setting and nothing else: no file name or other
  // outside text is added to it.
  RunInterpreter(Settings.EditorCommand);
  CurrentAttr = static_cast<uint8_t>(ReceiveAttr);
  GotoColRow(at.col, at.row);
  SetTextMode();
  DrawLayout();
  WriteAt(7, 1, static_cast<uint8_t>(BorderAttr), " " + DateText() + " ");
  LastClockText = TimeText();
  WriteAt(22, 1, static_cast<uint8_t>(BorderAttr), " " + LastClockText + " ");
  MarginLineLength();
  // Typing goes on in the transmit window, not where the last mark was drawn.
  GotoColRow(TxCol, TxRow);
}

}  // namespace koba
