// koba --ports: the serial devices of this machine, and the one koba would use.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "host/serial/tty_sysfs.h"

namespace kobacli {

struct PortsQuery {
  hostreal::SystemRoots roots;  // sysfs, /dev and /proc (fake ones in tests)
  std::string port;             // --port
  int com = 1;                  // the COM port the settings choose
  // Where UUCP lock files are looked for, to tell a device that another program holds.
  std::vector<std::string> lock_dirs = {"/var/lock", "/run/lock"};
};

// The COM port KOBA.INI in the current directory chooses (its first line), 1 without a file or
// with a value outside 1-4, as koba itself takes it.
int ComPortOfSettings();

// Lists every serial tty the kernel knows of (a ttyS without a UART left out) with its driver,
// UART type or USB adapter, its /dev/serial/by-id names, whether it is the kernel console and
// which program holds it by a UUCP lock file, then the device koba would take for the chosen
// COM port. Opens no device and changes nothing: all of it comes from sysfs, /proc, the links
// under /dev and the lock files.
void ListPorts(const PortsQuery& query, std::ostream& out);

// The command: the real /dev, the settings of the current directory. Exit status 0.
int RunPorts(const std::string& port);

}  // namespace kobacli
