// CPU that an idle koba uses: the real binary on a pseudo-terminal of 80 x 25, first at its
// title window, then in the main loop after the controller set-up, idle in standby, measured
// from the process's CPU time (the scheduler's nanoseconds) and its wake-ups (voluntary
// context switches). Two runs: with --demo (the built-in controller stand-in) and, when
// ptcsim is next to koba, against ptcsim on a pseudo-terminal as a real controller's device;
// then this machine's floors for both (see Floor).
// Usage: bench_idle_cpu [KOBA_BINARY [SECONDS]]
// (default: the koba next to this program, 10 s).
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "koba_path.h"

namespace {

struct Usage {
  double cpu_s = 0;
  long wakeups = 0;
};

Usage Sample(pid_t pid) {
  Usage u;
  // Every thread's time on a CPU, in nanoseconds.
  std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
  unsigned long long ns = 0;
  if (sched >> ns) u.cpu_s = double(ns) * 1e-9;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) u.wakeups = std::stol(line.substr(24));
  return u;
}

// Reads (and throws away) what koba draws, for `seconds`.
void Drain(int fd, double seconds) {
  for (int ms = static_cast<int>(seconds * 1000); ms > 0; ms -= 50) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) > 0) {
      char buf[4096];
      if (read(fd, buf, sizeof buf) <= 0) return;
    }
  }
}

void Measure(const char* what, pid_t pid, int fd, double seconds) {
  Usage a = Sample(pid);
  Drain(fd, seconds);
  Usage b = Sample(pid);
  std::printf("  %-34s %7.3f %% of one core   %6.1f wake-ups a second\n", what,
              100.0 * (b.cpu_s - a.cpu_s) / seconds, double(b.wakeups - a.wakeups) / seconds);
}

// One run of koba with `args` in a fresh directory: the title window, then standby.
bool Run(const std::string& koba, const std::vector<std::string>& args, const char* dir,
         double seconds) {
  struct winsize ws = {};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int fd;
  pid_t pid = forkpty(&fd, nullptr, nullptr, &ws);
  if (pid < 0) return false;
  if (pid == 0) {
    if (chdir(dir) != 0) _exit(127);
    setenv("TERM", "xterm-256color", 1);
    setenv("KOBA_SOUND", "off", 1);
    std::vector<char*> argv{const_cast<char*>(koba.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(koba.c_str(), argv.data());
    _exit(127);
  }
  std::string shown = "koba";
  for (const auto& a : args) shown += " " + a;
  std::printf("%s\n", shown.c_str());
  Drain(fd, 2);
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) == pid) {
    std::fprintf(stderr, "bench: koba ended at once (status %d)\n", status);
    return false;
  }
  Measure("at the title window", pid, fd, seconds);
  if (write(fd, " ", 1) != 1) return false;  // past the title, into the set-up and the main loop
  Drain(fd, 8);
  Measure("in the main loop, in standby", pid, fd, seconds);
  kill(pid, SIGTERM);
  Drain(fd, 1);
  waitpid(pid, &status, 0);
  close(fd);
  return true;
}

// This machine's floor: a process that does nothing but sleep as koba sleeps in standby, in one
// ppoll on its terminal and a pipe: 20 ms after each status request (the request's pacing,
// its reply waiting in the kernel meanwhile) and 685 ms to the next (the poll's passes and the
// report's held pause), as strace shows koba's poll cycle. What it costs is the wake-ups' own
// cost on this machine, which no program that wakes as often can go below. With `device`, the
// controller's device as koba opens it (ptcsim's pseudo-terminal): each cycle also writes the
// status request to it, reads the reply after the request's pacing, and watches the device in
// the long sleep, as koba does against a controller.
void Floor(double seconds, const std::string& device) {
  struct winsize ws = {};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int fd;
  pid_t pid = forkpty(&fd, nullptr, nullptr, &ws);
  if (pid < 0) return;
  if (pid == 0) {
    int wake[2];
    if (pipe(wake) != 0) _exit(1);
    int line = -1;
    if (!device.empty()) {
      line = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
      termios t;
      if (line < 0 || tcgetattr(line, &t) != 0) _exit(1);
      cfmakeraw(&t);
      cfsetspeed(&t, B9600);
      tcsetattr(line, TCSANOW, &t);
    }
    for (;;) {
      const char request = 0x1E;
      if (line >= 0 && write(line, &request, 1) != 1) _exit(1);
      for (long ms : {20L, 685L}) {
        pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0}, {wake[0], POLLIN, 0}, {line, POLLIN, 0}};
        const nfds_t n = line >= 0 && ms > 20 ? 3 : 2;
        struct timespec ts = {0, ms * 1'000'000};
        const int ready = ppoll(fds, n, &ts, nullptr);
        if (ready > 0 && (fds[0].revents || fds[1].revents)) _exit(0);
        char reply[64];
        if (line >= 0 && read(line, reply, sizeof reply) < 0 && errno != EAGAIN) _exit(1);
      }
    }
  }
  std::printf(device.empty() ? "a process that only sleeps as koba does (this machine's floor)\n"
                             : "the same, polling ptcsim's device as koba does (the floor with a "
                               "controller)\n");
  Drain(fd, 2);
  Measure("sleeping, 2 wake-ups a poll", pid, fd, seconds);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  std::string koba = bench::KobaPath(argc, argv);
  if (koba.empty()) return 1;
  double seconds = argc > 2 ? std::atof(argv[2]) : 10;
  char dir[] = "/tmp/koba-idle-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  std::printf("koba idle on a pseudo-terminal, %.0f s each\n\n", seconds);

  bool ok = Run(koba, {"--demo"}, dir, seconds);

  const std::string ptcsim = koba.substr(0, koba.rfind('/') + 1) + "ptcsim";
  const std::string link = std::string(dir) + "/ptc";
  if (ok && access(ptcsim.c_str(), X_OK) == 0) {
    pid_t sim = fork();
    if (sim == 0) {
      int null = open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      execl(ptcsim.c_str(), ptcsim.c_str(), "--link", link.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 100 && access(link.c_str(), F_OK) != 0; ++i) usleep(50'000);
    ok = Run(koba, {"--port", link}, dir, seconds);
    if (ok) {
      std::printf("\n");
      Floor(seconds, "");
      Floor(seconds, link);
    }
    kill(sim, SIGTERM);
    waitpid(sim, nullptr, 0);
  } else if (ok) {
    std::printf("\n");
    Floor(seconds, "");
  }
  std::printf("\ngoal: at most 3 wake-ups a second and at most 0.03 %% of one core in standby\n");
  std::string cleanup = std::string("rm -rf ") + dir;
  return std::system(cleanup.c_str()) == 0 && ok ? 0 : 1;
}

