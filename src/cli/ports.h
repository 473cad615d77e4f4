// koba --ports: the serial devices of this machine, and the one koba would use.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

namespace kobacli {

struct PortsQuery {
  std::string dev = "/dev";  // the device tree (a fake one in tests)
  std::string port;          // --port
  int com = 1;               // the COM port the settings choose
  // Whether a /dev/ttyS* device has a UART behind it (the kernel makes many that have none).
  std::function<bool(const std::string& path)> uart_answers;
};

// The COM port KOBA.INI in the current directory chooses (its first line), 1 without a file or
// with a value outside 1-4, as koba itself takes it.
int ComPortOfSettings();

// Lists /dev/serial/by-id/* with what each points to, /dev/ttyUSB*, /dev/ttyACM*, the
// /dev/ttyS* that answer, then the device koba would open for the chosen COM port.
void ListPorts(const PortsQuery& query, std::ostream& out);

// The command: the real /dev, the settings of the current directory. Exit status 0.
int RunPorts(const std::string& port);

}  // namespace kobacli
