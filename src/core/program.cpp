// The operator's program as a whole: start-up, then set-up and main loop until an ending.
#include "core/program.h"

#include <exception>
#include <string>

#include "config/installation.h"
#include "config/settings.h"
#include "core/main_loop.h"
#include "core/startup.h"
#include "files/adif_log.h"
#include "files/journal.h"
#include "files/logbook.h"
#include "files/printing.h"
#include "files/receive_file.h"
#include "files/scrollback.h"
#include "files/transmit_file.h"
#include "files/viewer.h"
#include "link/command_channel.h"
#include "link/port_watch.h"
#include "link/receive_stream.h"
#include "link/serial_port.h"
#include "operation/call_list.h"
#include "operation/calling.h"
#include "operation/mode_commands.h"
#include "pc/console.h"
#include "pc/machine.h"
#include "pc/state.h"
#include "screen/frequency.h"
#include "screen/line_input.h"
#include "screen/status_line.h"
#include "screen/text_windows.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace koba {

namespace {

// The runtime's error for an exception nobody handled.
constexpr int UnhandledException = 217;

void ReportRunTimeError(int code, const std::string& where) {
  pc::con::Write("Runtime error " + std::to_string(code) +
                 (where.empty() ? std::string() : " at " + where) + ".\r\n");
}

// The run from `start` on: the main loop, and a set-up again whenever it ends for one, until
// an ending.
int RunFrom(void (*start)()) {
  try {
    start();
    for (;;) {
      MainLoop();
      SetUpController();
    }
  } catch (const pc::ProgramExit& exit) {
    ExitHandler(false);
    return exit.code;
  } catch (const pc::RunError& error) {
    ExitHandler(true);
    ReportRunTimeError(error.code, error.where);
    return error.code;
  } catch (const pc::RunStopped&) {
    // A test stopped the run: the state stays as it was for the test to look at.
    throw;
  } catch (const std::exception& e) {
    ExitHandler(true);
    ReportRunTimeError(UnhandledException, e.what());
    return UnhandledException;
  }
}

}  // namespace

int ProgramRun() {
  return RunFrom([] {
    StartUp();
    SetUpController();
  });
}

int ProgramRunFromMainLoop() {
  return RunFrom([] {});
}

void ProgramGlobals(pc::GlobalState& each) {
  StartUpGlobals(each);
  MainLoopGlobals(each);
  SettingsGlobals(each);
  InstallationGlobals(each);
  SerialPortGlobals(each);
  CommandChannelGlobals(each);
  ReceiveStreamGlobals(each);
  PortWatchGlobals(each);
  VideoGlobals(each);
  WindowsGlobals(each);
  TextWindowsGlobals(each);
  StatusLineGlobals(each);
  LineInputGlobals(each);
  CallListGlobals(each);
  CallingGlobals(each);
  ModeCommandsGlobals(each);
  ScrollbackGlobals(each);
  ReceiveFileGlobals(each);
  TransmitFileGlobals(each);
  ViewerGlobals(each);
  PrintingGlobals(each);
  LogbookGlobals(each);
  JournalGlobals(each);
  AdifLogGlobals(each);
  FrequencyGlobals(each);
}

void ResetProgram() {
  static const pc::GlobalState start = [] {
    pc::GlobalState state;
    ProgramGlobals(state);
    return state;
  }();
  start.Restore();
}

}  // namespace koba
