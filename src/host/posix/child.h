// Child programs of the real host: the DOS command line of a program as a POSIX argument list,
// and starting it with the signal dispositions a fresh program expects.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace hostposix {

// The command interpreter that stands in for the DOS one: $SHELL, else /bin/sh.
std::string ShellPath();
// What runs a command line given to the interpreter with "/c".
inline constexpr const char* kCommandShell = "/bin/sh";

// The arguments for running `program` with the DOS command tail `tail`. For the command
// interpreter, "/c CMD" (or "/C CMD") becomes `/bin/sh -c CMD` and an empty tail an
// interactive shell; any other program gets the tail split at blanks.
std::vector<std::string> ChildArgs(const std::string& program, const std::string& tail,
                                   bool is_shell);

// Starts the program in `dir` (when not empty) with SIGPIPE, SIGINT, SIGQUIT and the rest back
// at their defaults; returns its process id, or -1 when it could not be started. With a
// `terminal` (a descriptor of it, else -1) the child gets its own process group and the
// terminal's foreground, so that the keys that signal (Ctrl-C, Ctrl-Z) reach it alone. The
// child has the standard input, output and error only: every other descriptor of this
// process closes at its exec.
pid_t StartChild(const std::vector<std::string>& args, const std::string& dir, int terminal = -1);

// True when `terminal` is one and this process is in its foreground, so it can hand it over.
bool CanHandOverTerminal(int terminal);
// Makes this process's group the terminal's foreground again.
void TakeBackTerminal(int terminal);

// The exit code of a child's wait status (128 + n for a signal n).
int ExitCode(int status);

}  // namespace hostposix
