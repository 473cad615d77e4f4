// The process's signals, as the real host sees them: SIGTERM, SIGHUP and SIGINT ask for an
// orderly ending, SIGWINCH for a redraw, SIGCHLD ends a child's wait; each wakes the host's
// poll() through a self-pipe. A crash (SIGSEGV, SIGABRT ...) restores the terminal first.
#pragma once

namespace hostreal::signals {

// Installs the handlers (before the terminal is taken over, so that ncurses keeps its own off).
// `restore` is called from a crash's handler and must be async-signal-safe.
void Install(void (*restore)());
void Uninstall();

int WakeFd();      // readable after any of the signals above
void DrainWake();  // empties the self-pipe

int EndSignal();       // the first of SIGTERM, SIGHUP, SIGINT that arrived, or 0
bool TakeResize();     // a SIGWINCH arrived since the last call

// While a child program has the terminal, no timer may restore the terminal under its feet.
void SetChildRunning(bool running);

}  // namespace hostreal::signals
