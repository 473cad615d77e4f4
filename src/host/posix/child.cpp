#include "host/posix/child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace hostposix {
namespace {

// In the child between fork and exec: every descriptor above the standard three closes at the
// exec, whoever opened it and whenever. The rig reader's hamlib opens the radio's port or
// rigctld's socket (and, by backend and version, PTT and DCD ports and its own pipes) on its
// own thread without close-on-exec and anew after each failure, so marking them after the fact
// would miss some and race with a fork on the main thread; the serial port, ALSA and the
// terminal library keep descriptors of their own too. Nothing is closed before the exec: the
// pipe that reports a failed exec stays usable until then.
void CloseOnExecAboveStandard() {
  if (close_range(3, ~0u, CLOSE_RANGE_CLOEXEC) == 0) return;
  // Kernels before 5.11: one descriptor at a time, up to the limit (async-signal-safe calls).
  struct rlimit limit;
  rlim_t top = getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
  if (top == RLIM_INFINITY || top > (1u << 20)) top = 1u << 20;
  for (int fd = 3; fd < static_cast<int>(top); ++fd) {
    int flags = fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

}  // namespace

std::string ShellPath() {
  const char* s = std::getenv("SHELL");
  return s && *s ? s : "/bin/sh";
}

std::vector<std::string> ChildArgs(const std::string& program, const std::string& tail,
                                   bool is_shell) {
  std::vector<std::string> args{program};
  size_t start = tail.find_first_not_of(" \t");
  if (start == std::string::npos) return args;
  std::string rest = tail.substr(start);
  if (is_shell && rest.size() >= 2 && rest[0] == '/' && (rest[1] == 'c' || rest[1] == 'C') &&
      (rest.size() == 2 || rest[2] == ' ' || rest[2] == '\t')) {
    size_t cmd = rest.find_first_not_of(" \t", 2);
    // A command line is run by the POSIX shell, whatever the operator's interactive one.
    args[0] = kCommandShell;
    args.push_back("-c");
    args.push_back(cmd == std::string::npos ? "" : rest.substr(cmd));
    return args;
  }
  size_t pos = 0;
  while (pos < rest.size()) {
    size_t end = rest.find_first_of(" \t", pos);
    if (end == std::string::npos) end = rest.size();
    if (end > pos) args.push_back(rest.substr(pos, end - pos));
    pos = rest.find_first_not_of(" \t", end);
    if (pos == std::string::npos) break;
  }
  return args;
}

pid_t StartChild(const std::vector<std::string>& args, const std::string& dir, int terminal) {
  if (args.empty()) return -1;
  // A pipe that closes on a successful exec tells whether the exec worked.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    close(report[0]);
    close(report[1]);
    return -1;
  }
  if (pid == 0) {
    close(report[0]);
    if (terminal >= 0) {
      // Its own process group in the terminal's foreground, as a shell starts a job; SIGTTOU
      // is held off while this process, still in the background, takes the terminal.
      setpgid(0, 0);
      sigset_t ttou;
      sigemptyset(&ttou);
      sigaddset(&ttou, SIGTTOU);
      sigprocmask(SIG_BLOCK, &ttou, nullptr);
      tcsetpgrp(terminal, getpid());
      // The child talks to the terminal, also when our own output or messages go elsewhere
      // (an interactive shell needs its standard error on the terminal too).
      for (int fd : {STDOUT_FILENO, STDERR_FILENO})
        if (!isatty(fd)) dup2(terminal, fd);
    }
    CloseOnExecAboveStandard();
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!dir.empty() && chdir(dir.c_str()) != 0) {
      // Run where we are rather than not at all.
    }
    execvp(argv[0], argv.data());
    int err = errno;
    ssize_t ignored = write(report[1], &err, sizeof err);
    (void)ignored;
    _exit(127);
  }
  close(report[1]);
  if (terminal >= 0) setpgid(pid, pid);  // either side may come first
  int err = 0;
  ssize_t n;
  do {
    n = read(report[0], &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n > 0) {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return -1;
  }
  return pid;
}

bool CanHandOverTerminal(int terminal) {
  return isatty(terminal) && tcgetpgrp(terminal) == getpgrp();
}

void TakeBackTerminal(int terminal) {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  tcsetpgrp(terminal, getpgrp());
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

int ExitCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace hostposix
