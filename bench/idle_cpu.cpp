// CPU that an idle koba uses: the real binary on a pseudo-terminal of 80 x 25, first at its
// title window, then in the main loop after the controller set-up (with --demo, the built-in
// controller stand-in), measured from the process's CPU time and its wake-ups.
// Usage: bench_idle_cpu [KOBA_BINARY [SECONDS [KOBA ARGUMENTS...]]]
// (default: the koba next to this program, 10 s, --demo).
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Usage {
  double cpu_s = 0;
  long wakeups = 0;
};

Usage Sample(pid_t pid) {
  Usage u;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = s.rfind(')');
  if (close != std::string::npos) {
    std::istringstream in(s.substr(close + 2));
    std::string field;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
      if (i == 14) utime = std::stoul(field);
      if (i == 15) stime = std::stoul(field);
    }
    u.cpu_s = double(utime + stime) / double(sysconf(_SC_CLK_TCK));
  }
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
  std::printf("%-36s %6.2f %% of one core   %6.1f wake-ups a second\n", what,
              100.0 * (b.cpu_s - a.cpu_s) / seconds, double(b.wakeups - a.wakeups) / seconds);
}

}  // namespace

int main(int argc, char** argv) {
  std::string koba;
  if (argc > 1) {
    koba = argv[1];
  } else {
    std::string self = argv[0];
    size_t slash = self.rfind('/');
    koba = (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/koba";
  }
  double seconds = argc > 2 ? std::atof(argv[2]) : 10;
  char* absolute = realpath(koba.c_str(), nullptr);
  if (!absolute || access(absolute, X_OK) != 0) {
    std::fprintf(stderr, "bench: no koba at %s\n", koba.c_str());
    return 1;
  }
  koba = absolute;
  std::free(absolute);
  char dir[] = "/tmp/koba-idle-XXXXXX";
  if (!mkdtemp(dir)) return 1;

  struct winsize ws = {};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int fd;
  pid_t pid = forkpty(&fd, nullptr, nullptr, &ws);
  if (pid < 0) return 1;
  if (pid == 0) {
    if (chdir(dir) != 0) _exit(127);
    setenv("TERM", "xterm-256color", 1);
    setenv("KOBA_SOUND", "off", 1);
    std::vector<char*> args{koba.data()};
    for (int i = 3; i < argc; ++i) args.push_back(argv[i]);
    if (argc <= 3) args.push_back(const_cast<char*>("--demo"));
    args.push_back(nullptr);
    execv(koba.c_str(), args.data());
    _exit(127);
  }
  std::string shown = "koba";
  for (int i = 3; i < argc; ++i) shown += std::string(" ") + argv[i];
  if (argc <= 3) shown += " --demo";
  std::printf("%s on a pseudo-terminal, %.0f s each\n\n", shown.c_str(), seconds);
  Drain(fd, 2);
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) == pid) {
    std::fprintf(stderr, "bench: koba ended at once (status %d)\n", status);
    return 1;
  }
  Measure("at the title window", pid, fd, seconds);
  if (write(fd, " ", 1) != 1) return 1;  // past the title, into the set-up and the main loop
  Drain(fd, 8);
  Measure("in the main loop, in standby", pid, fd, seconds);
  std::printf("\ngoal: below 1 %% of one core\n");

  kill(pid, SIGTERM);
  Drain(fd, 1);
  waitpid(pid, &status, 0);
  close(fd);
  std::string cleanup = std::string("rm -rf ") + dir;
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
