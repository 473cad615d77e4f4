#include "host/serial/uucp_lock.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "host/serial/paths.h"

namespace hostreal {
namespace {

// The lock files this process holds, kept where a signal handler can reach them without
// allocating.
constexpr int kSlots = 8;
char g_held[kSlots][PATH_MAX];
volatile sig_atomic_t g_used[kSlots];
// The process that wrote them: a child between its fork and its exec inherits the handlers
// that call ReleaseUucpLocksNow, and must not remove its parent's locks.
volatile pid_t g_owner = 0;

// The PID a lock file names: ten ASCII digits (blank-padded) as written today, or the four
// binary bytes of old programs. 0 when the file says nothing usable.
pid_t LockPid(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.size() == 4 && (text.find_first_not_of(" 0123456789\n") != std::string::npos)) {
    int32_t pid;
    std::memcpy(&pid, text.data(), 4);
    return pid > 0 ? pid : 0;
  }
  long pid = std::strtol(text.c_str(), nullptr, 10);
  return pid > 0 && pid < INT32_MAX ? static_cast<pid_t>(pid) : 0;
}

bool Alive(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

std::string ProgramName(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name.empty() ? "another program" : name;
}

std::string InUse(pid_t pid, const std::string& file) {
  return "in use by " + (pid == getpid() ? std::string("koba itself") : ProgramName(pid)) +
         " (PID " + std::to_string(pid) + ", lock file " + file + ")";
}

}  // namespace

UucpLock::UucpLock(std::vector<std::string> dirs) {
  std::vector<std::string> seen;
  for (auto& dir : dirs) {
    std::string real = RealPath(dir);
    if (real.empty()) real = dir;
    if (std::find(seen.begin(), seen.end(), real) != seen.end()) continue;
    seen.push_back(real);
    dirs_.push_back(std::move(dir));
  }
}

UucpLock::~UucpLock() { Release(); }

std::string UucpLock::FileName(const std::string& device) {
  std::string real = RealPath(device);
  return "LCK.." + LastPart(real.empty() ? device : real);
}

std::string UucpLock::Find(const std::string& device, bool remove_stale) const {
  std::vector<std::string> names = {FileName(device)};
  // A lock taken by the name given (a by-id link) counts as well.
  if (std::string given = "LCK.." + LastPart(device); given != names[0]) names.push_back(given);
  for (const auto& dir : dirs_)
    for (const auto& name : names) {
      const std::string file = dir + "/" + name;
      if (file == held_ || access(file.c_str(), F_OK) != 0) continue;
      pid_t pid = LockPid(file);
      if (Alive(pid)) return InUse(pid, file);
      if (remove_stale) unlink(file.c_str());  // its owner has gone
    }
  return "";
}

std::string UucpLock::HeldBy(const std::string& device) { return Find(device, true); }

std::string UucpLock::Holder(const std::string& device) const { return Find(device, false); }

bool UucpLock::Take(const std::string& device, std::string& why) {
  if (!held_.empty()) return true;
  for (const auto& dir : dirs_) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(dir.c_str(), W_OK) != 0)
      continue;
    const std::string file = dir + "/" + FileName(device);
    // Written whole under a name of its own, then linked into place: no other program ever
    // reads a lock file without its PID, and of two programs at once only one gets the name.
    const std::string temp = dir + "/LTMP." + std::to_string(getpid());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) continue;
    char text[16];
    int n = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(getpid()));
    bool written = write(fd, text, static_cast<size_t>(n)) == n;
    fchmod(fd, 0644);  // readable by every program that looks, whatever the umask
    close(fd);
    for (int attempt = 0; written && attempt < 2; ++attempt) {
      if (link(temp.c_str(), file.c_str()) == 0) {
        unlink(temp.c_str());
        held_ = file;
        for (int s = 0; s < kSlots; ++s)
          if (!g_used[s] && held_.size() < PATH_MAX) {
            std::memcpy(g_held[s], held_.c_str(), held_.size() + 1);
            g_owner = getpid();
            g_used[s] = 1;
            slot_ = s;
            break;
          }
        return true;
      }
      if (errno != EEXIST) break;
      pid_t pid = LockPid(file);
      if (Alive(pid)) {
        unlink(temp.c_str());
        why = InUse(pid, file);
        return false;
      }
      unlink(file.c_str());
    }
    unlink(temp.c_str());
    return true;  // the directory took no lock file: the device stays locked without one
  }
  return true;
}

void UucpLock::Release() {
  if (held_.empty()) return;
  if (slot_ >= 0) g_used[slot_] = 0;
  slot_ = -1;
  // Only a file that still names this process is removed: another program may have taken a
  // lock that was removed under us.
  if (LockPid(held_) == getpid()) unlink(held_.c_str());
  held_.clear();
}

void ReleaseUucpLocksNow() {
  if (getpid() != g_owner) return;
  for (int s = 0; s < kSlots; ++s)
    if (g_used[s]) {
      unlink(g_held[s]);
      g_used[s] = 0;
    }
}

}  // namespace hostreal
