// koba --ports: the serial devices of this machine, and the one koba would use.
#pragma once

#include <iosfwd>
#include <string>

#include "host/serial/tty_sysfs.h"

namespace kobacli {

struct PortsQuery {
  hostreal::SystemRoots roots;  // sysfs, /dev and /proc (fake ones in tests)
  std::string port;             // --port
  int com = 1;                  // the COM port the settings choose
};

// The COM port KOBA.INI in the current directory chooses (its first line), 1 without a file or
// with a value outside 1-4, as koba itself takes it.
int ComPortOfSettings();

// Lists every serial tty the kernel knows of (a ttyS without a UART left out) with its driver,
// UART type or USB adapter, its /dev/serial/by-id names and whether it is the kernel console,
// then the device koba would take for the chosen COM port. Opens no device: all of it comes
// from sysfs, /proc and the links under /dev.
void ListPorts(const PortsQuery& query, std::ostream& out);

// The command: the real /dev, the settings of the current directory. Exit status 0.
int RunPorts(const std::string& port);

}  // namespace kobacli
