/*
 * Turns signals into flags and a byte in a self-pipe, so that the main loop can sleep in poll()
 * and act on them outside the handlers. The first ending signal also starts an alarm that ends the
 * process if the loop does not, except while a child runs.
 */
#include "host/terminal/posix_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace hostreal::signals {
namespace {

int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_end_signal = 0;
volatile sig_atomic_t g_resize = 0;
volatile sig_atomic_t g_child_running = 0;
void (*g_restore)() = nullptr;

// A program that does not end within this time of an ending signal is ended for it.
constexpr unsigned kForcedEndSeconds = 3;

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// errno is preserved for the code the handler interrupted. A failed write is ignored: if the pipe
// is full, it is already readable.
void Wake() {
  int saved = errno;
  char b = 0;
  ssize_t ignored = write(g_pipe[1], &b, 1);
  (void)ignored;
  errno = saved;
}

void OnEnd(int sig) {
  // Only the first ending signal is recorded and starts the timer, so repeated ones cannot
  // postpone the forced end.
  if (g_end_signal == 0) {
    g_end_signal = sig;
    if (!g_child_running) alarm(kForcedEndSeconds);
  }
  Wake();
}

void OnAlarm(int) {
  if (g_child_running || g_end_signal == 0) return;
  if (g_restore) g_restore();
  // _exit skips exit handlers, which must not run from a signal handler. SIGTERM (15) gives status
  // 143.
  _exit(128 + g_end_signal);
}

void OnWinch(int) {
  g_resize = 1;
  Wake();
}

void OnChild(int) { Wake(); }

void OnCrash(int sig) {
  if (g_restore) g_restore();
  // With the default action back, the raised signal ends the process as the original crash would
  // have.
  signal(sig, SIG_DFL);
  raise(sig);
}

void Set(int sig, void (*handler)(int), int flags) {
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void Install(void (*restore)()) {
  g_restore = restore;
  if (g_pipe[0] < 0 && pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
  for (int sig : kEndSignals) {
    // A hang-up or interrupt that whoever started us chose to ignore (nohup) stays ignored.
    struct sigaction old;
    if (sig != SIGTERM && sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
      continue;
    Set(sig, OnEnd, SA_RESTART);
  }
  for (int sig : kCrashSignals) Set(sig, OnCrash, SA_RESETHAND);
  Set(SIGALRM, OnAlarm, SA_RESTART);
  Set(SIGWINCH, OnWinch, SA_RESTART);
  Set(SIGCHLD, OnChild, SA_RESTART | SA_NOCLDSTOP);
  signal(SIGPIPE, SIG_IGN);
}

void Uninstall() {
  // A timer left running would kill the process once SIGALRM has its default action again.
  alarm(0);
  for (int sig : kEndSignals) signal(sig, SIG_DFL);
  for (int sig : kCrashSignals) signal(sig, SIG_DFL);
  signal(SIGALRM, SIG_DFL);
  signal(SIGWINCH, SIG_DFL);
  signal(SIGCHLD, SIG_DFL);
  g_restore = nullptr;
}

int WakeFd() { return g_pipe[0]; }

void DrainWake() {
  char buf[64];
  if (g_pipe[0] < 0) return;
  while (read(g_pipe[0], buf, sizeof buf) > 0) {
  }
}

int EndSignal() { return g_end_signal; }

bool TakeResize() {
  if (!g_resize) return false;
  g_resize = 0;
  return true;
}

// An ending signal that came during the child's run set no timer, so its three seconds start here.
void SetChildRunning(bool running) {
  g_child_running = running;
  if (!running && g_end_signal != 0) alarm(kForcedEndSeconds);
}

}  // namespace hostreal::signals
