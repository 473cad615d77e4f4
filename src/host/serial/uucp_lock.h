// The UUCP lock file of a serial device (LCK..ttyUSB0 in /var/lock or /run/lock), which minicom,
// picocom, ModemManager and many others look for before they open a device: flock and TIOCEXCL
// alone do not keep out a program that never asks for them, or one run as root.
//
// The file holds the PID of its owner, ten characters wide and a newline. A lock whose PID is
// no longer a live process is stale and removed. The lock of the first directory that can be
// written is taken; where none can be, there is no lock file (the device is still locked with
// flock and TIOCEXCL).
#pragma once

#include <string>
#include <vector>

namespace hostreal {

class UucpLock {
 public:
  // The directories in the order they are tried; a directory that is a link to another one in
  // the list counts once.
  explicit UucpLock(std::vector<std::string> dirs = {});
  ~UucpLock();
  UucpLock(const UucpLock&) = delete;
  UucpLock& operator=(const UucpLock&) = delete;

  // Why the device is taken by another program ("in use by picocom (PID 1234, lock file
  // /run/lock/LCK..ttyUSB0)"), or "" when no live process holds a lock on it. Stale locks are
  // removed on the way.
  std::string HeldBy(const std::string& device);
  // The same without removing anything: for a listing.
  std::string Holder(const std::string& device) const;
  // Writes the lock file. False, with the reason, when another live process holds the device;
  // true (without a file) when no directory can be written.
  bool Take(const std::string& device, std::string& why);
  // Removes the lock file this object wrote; nothing else.
  void Release();
  // The lock file held, "" when none.
  const std::string& path() const { return held_; }

  // The name of the lock file for a device: LCK.. and the last part of the device's path once
  // links are followed (a by-id link locks the tty it leads to).
  static std::string FileName(const std::string& device);

 private:
  std::string Find(const std::string& device, bool remove_stale) const;

  std::vector<std::string> dirs_;
  std::string held_;
  int slot_ = -1;
};

// Removes every lock file of this process at once, with nothing but unlink: for an ending that
// cannot unwind (a signal's forced end, a crash).
void ReleaseUucpLocksNow();

}  // namespace hostreal
