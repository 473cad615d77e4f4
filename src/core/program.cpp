// The operator's program as a whole: start-up, then set-up and main loop until an ending.
#include "core/program.h"

#include <exception>
#include <string>

#include "core/main_loop.h"
#include "core/startup.h"
#include "pc/console.h"
#include "pc/machine.h"

namespace koba {

namespace {

// The runtime's error for an exception nobody handled.
constexpr int UnhandledException = 217;

void ReportRunTimeError(int code, const std::string& where) {
  pc::con::Write("Runtime error " + std::to_string(code) +
                 (where.empty() ? std::string() : " at " + where) + ".\r\n");
}

}  // namespace

int ProgramRun() {
  try {
    StartUp();
    for (;;) {
      SetUpController();
      MainLoop();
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

}  // namespace koba
