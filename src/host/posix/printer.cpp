#include "host/posix/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace hostposix {

PrinterPipe::PrinterPipe(std::string destination, std::string device, std::string lp)
    : destination_(std::move(destination)), device_(std::move(device)), lp_(std::move(lp)) {}

PrinterPipe::~PrinterPipe() { Close(); }

bool PrinterPipe::Open() {
  if (fd_ >= 0) return true;
  failed_ = false;
  if (!device_.empty()) {
    fd_ = open(device_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_CLOEXEC, 0644);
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
  child_ = pid;
  return true;
}

bool PrinterPipe::Write(uint8_t byte) {
  if (fd_ < 0 || failed_) return false;
  for (;;) {
    ssize_t n = write(fd_, &byte, 1);
    if (n == 1) return true;
    if (n < 0 && errno == EINTR) continue;
    failed_ = true;  // EPIPE when lp has ended, EIO from a device
    return false;
  }
}

bool PrinterPipe::Close() {
  if (fd_ < 0) return false;
  bool ok = !failed_;
  if (close(fd_) != 0) ok = false;
  fd_ = -1;
  if (child_ > 0) {
    int status = 0;
    pid_t r;
    while ((r = waitpid(child_, &status, 0)) < 0 && errno == EINTR) {
    }
    if (r != child_ || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
    child_ = -1;
  }
  return ok;
}

}  // namespace hostposix
