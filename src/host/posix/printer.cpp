#include "host/posix/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

namespace hostposix {

PrinterPipe::PrinterPipe(std::string destination, std::string device, std::string lp,
                         unsigned time_limit_ms)
    : destination_(std::move(destination)),
      device_(std::move(device)),
      lp_(std::move(lp)),
      timeout_ms_(time_limit_ms) {}

PrinterPipe::~PrinterPipe() { Close(); }

bool PrinterPipe::Open() {
  if (fd_ >= 0) return true;
  failed_ = false;
  if (!device_.empty()) {
    // Not blocking: a printer that takes nothing more fails after a while, it never hangs us.
    fd_ = open(device_.c_str(),
               O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0644);
    return fd_ >= 0;
  }
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return false;
  std::vector<std::string> args{lp_, "-s", "-o", "raw"};
  if (!destination_.empty()) {
    args.push_back("-d");
    args.push_back(destination_);
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    close(p[0]);
    close(p[1]);
    return false;
  }
  if (pid == 0) {
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    dup2(p[0], 0);
    // lp's own messages would land on the screen.
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(p[0]);
  fd_ = p[1];
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  child_ = pid;
  return true;
}

bool PrinterPipe::Write(uint8_t byte) {
  if (fd_ < 0 || failed_) return false;
  for (;;) {
    ssize_t n = write(fd_, &byte, 1);
    if (n == 1) return true;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd_, POLLOUT, 0};
      int r = poll(&p, 1, static_cast<int>(timeout_ms_));
      if (r > 0 || (r < 0 && errno == EINTR)) continue;
    }
    failed_ = true;  // EPIPE when lp has ended, EIO from a device, or no progress in time
    return false;
  }
}

bool PrinterPipe::Close() {
  if (fd_ < 0) return false;
  bool ok = !failed_;
  if (close(fd_) != 0) ok = false;
  fd_ = -1;
  if (child_ > 0) {
    // lp hands the job to the scheduler and ends; one that does not end in time is ended.
    int status = 0;
    pid_t r = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms_);
    while ((r = waitpid(child_, &status, WNOHANG)) == 0 || (r < 0 && errno == EINTR)) {
      if (std::chrono::steady_clock::now() >= give_up) {
        kill(child_, SIGKILL);
        while ((r = waitpid(child_, &status, 0)) < 0 && errno == EINTR) {
        }
        ok = false;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (r != child_ || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
    child_ = -1;
  }
  return ok;
}

}  // namespace hostposix
