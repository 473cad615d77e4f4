#include "host/posix/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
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

std::string PrinterPipe::LimitText() const {
  return timeout_ms_ % 1000 == 0 ? std::to_string(timeout_ms_ / 1000) + " s"
                                 : std::to_string(timeout_ms_) + " ms";
}

bool PrinterPipe::Open() {
  if (fd_ >= 0) return true;
  failed_ = false;
  fault_.clear();
  if (!device_.empty()) {
    // Not blocking: a printer that takes nothing more fails after a while, it never hangs us.
    fd_ = open(device_.c_str(),
               O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd_ < 0) fault_ = device_ + ": " + std::strerror(errno);
    return fd_ >= 0;
  }
  return StartLp();
}

// lp with the job on its standard input. Whether it could be started at all is known here: the
// child reports a failed exec through a pipe that a successful exec closes.
bool PrinterPipe::StartLp() {
  int in[2], err[2], exec_status[2];
  if (pipe2(in, O_CLOEXEC) != 0) {
    fault_ = std::string("no pipe: ") + std::strerror(errno);
    return false;
  }
  if (pipe2(err, O_CLOEXEC) != 0 || pipe2(exec_status, O_CLOEXEC) != 0) {
    fault_ = std::string("no pipe: ") + std::strerror(errno);
    for (int fd : {in[0], in[1], err[0], err[1]}) close(fd);
    return false;
  }
  std::vector<std::string> args{lp_, "-s", "-o", "raw"};
  if (!destination_.empty()) {
    args.push_back("-d");
    args.push_back(destination_);
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    dup2(in[0], 0);
    // lp's own messages would land on the screen: they are kept for the reason of a failure.
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    dup2(err[1], 2);
    execvp(argv[0], argv.data());
    const int e = errno;
    (void)!write(exec_status[1], &e, sizeof e);
    _exit(127);
  }
  const int fork_errno = errno;
  close(in[0]);
  close(err[1]);
  close(exec_status[1]);
  int exec_errno = 0;
  ssize_t n = 0;
  if (pid > 0)
    while ((n = read(exec_status[0], &exec_errno, sizeof exec_errno)) < 0 && errno == EINTR) {
    }
  close(exec_status[0]);
  if (pid < 0 || n > 0) {
    if (pid > 0)
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    fault_ = pid < 0 ? std::string("cannot start ") + lp_ + ": " + std::strerror(fork_errno)
             : exec_errno == ENOENT ? lp_ + " not found"
                                    : lp_ + ": " + std::strerror(exec_errno);
    close(in[1]);
    close(err[0]);
    return false;
  }
  fd_ = in[1];
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  messages_ = err[0];
  fcntl(messages_, F_SETFL, fcntl(messages_, F_GETFL) | O_NONBLOCK);
  child_ = pid;
  return true;
}

// The first line lp wrote to its standard error, as the reason of a failed job.
void PrinterPipe::TakeLpMessage() {
  char buf[512];
  std::string text;
  ssize_t n;
  while (text.size() < sizeof buf && (n = read(messages_, buf, sizeof buf)) > 0) text.append(buf, n);
  close(messages_);
  messages_ = -1;
  const size_t end = text.find('\n');
  if (end != std::string::npos) text.resize(end);
  if (!text.empty() && fault_.empty()) fault_ = text;
}

bool PrinterPipe::Write(uint8_t byte) {
  if (fd_ < 0 || failed_) return false;
  for (;;) {
    ssize_t n = write(fd_, &byte, 1);
    if (n == 1) return true;
    if (n < 0 && errno == EINTR) continue;
    bool timed_out = false;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd_, POLLOUT, 0};
      int r = poll(&p, 1, static_cast<int>(timeout_ms_));
      if (r > 0 || (r < 0 && errno == EINTR)) continue;
      timed_out = r == 0;
    }
    const int e = errno;
    failed_ = true;
    if (timed_out)
      fault_ = "no progress in " + LimitText();
    else if (!device_.empty() || e != EPIPE)  // EPIPE: lp has ended; its message comes at Close
      fault_ = (device_.empty() ? lp_ : device_) + ": " + std::strerror(e);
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
        if (fault_.empty()) fault_ = lp_ + " did not end in " + LimitText();
        while ((r = waitpid(child_, &status, 0)) < 0 && errno == EINTR) {
        }
        ok = false;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const bool exited = r == child_ && WIFEXITED(status);
    if (!exited || WEXITSTATUS(status) != 0) ok = false;
    child_ = -1;
    if (!ok) TakeLpMessage();
    if (!ok && fault_.empty() && exited)
      fault_ = lp_ + " ended with status " + std::to_string(WEXITSTATUS(status));
  }
  if (messages_ >= 0) {
    close(messages_);
    messages_ = -1;
  }
  return ok;
}

}  // namespace hostposix
