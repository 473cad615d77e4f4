// The operator's program as a whole: started by main on a host-bound pc.
#pragma once

namespace koba {

// Runs the program from start-up to its end: every way out (Leave, the quick ending, a
// run-time error) unwinds to here and passes the exit handler. Returns the exit code.
int ProgramRun();

}  // namespace koba
