// The operator's program as a whole: started by main on a host-bound pc.
#pragma once

namespace pc {
class GlobalState;
}

namespace koba {

// Runs the program from start-up to its end: every way out (Leave, the quick ending, a
// run-time error) unwinds to here and passes the exit handler. Returns the exit code.
int ProgramRun();
// The same run from its main loop on, once its start-up and first controller set-up are done:
// for a run whose state was kept then and put back (see ProgramGlobals).
int ProgramRunFromMainLoop();

// Every global of the program, part by part: for keeping the program's state and putting it back.
void ProgramGlobals(pc::GlobalState& each);
// Puts every global of the program back to its value at the start of the process (the state the
// first call finds is taken as that). main calls it first; a test calls it before each run.
void ResetProgram();

}  // namespace koba
