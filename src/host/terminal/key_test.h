// `koba --keys`: shows, key by key, what the terminal sends and what koba makes of it.
#pragma once

namespace hostreal {

// Runs until q is typed twice in a row; returns the exit code.
int RunKeyTest(unsigned escape_window_ms);

}  // namespace hostreal
