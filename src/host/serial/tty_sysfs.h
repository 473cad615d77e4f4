// What the kernel tells of its serial devices, read from sysfs and /proc without opening a
// device: opening a tty can raise DTR (which resets some controllers and boards), block on
// carrier, or take the kernel console. The same attributes that udev reads are read here
// directly, so nothing beyond the file system is needed (no udev daemon, no library), and a
// test can hold a fake tree in a directory.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace hostreal {

// Where the trees lie: the real ones, or fake ones in tests.
struct SystemRoots {
  std::string sys = "/sys";
  std::string dev = "/dev";
  std::string proc = "/proc";
};

struct TtyInfo {
  std::string name;         // ttyUSB0
  std::string driver;       // ftdi_sio, cdc_acm, serial
  int uart_type = -1;       // /sys/class/tty/NAME/type; -1 without one, 0 when no UART answers
  std::string usb_id;       // "0403:6001"
  std::string usb_product;  // manufacturer and product, as the adapter names itself
  std::string usb_serial;
  bool console = false;     // the kernel writes its console to it
};

// The UART type's name ("16550A"), or "type N" for one not known here.
std::string UartTypeName(int type);

// The ttys that the kernel console writes to: /sys/class/tty/console/active, /proc/consoles and
// the console attribute of each serial tty (any of them names one).
std::set<std::string> ConsoleTtys(const SystemRoots& roots);

// Every tty with a device behind it (virtual consoles and pseudo-terminals have none), sorted by
// name and number (ttyS2 before ttyS10).
std::vector<TtyInfo> SerialTtys(const SystemRoots& roots);

// The tty a device path leads to: the last part of the path once links are followed
// (/dev/serial/by-id/usb-FTDI... -> ttyUSB0); the path's own last part when it cannot be
// followed.
std::string TtyNameOf(const std::string& path);

// Why koba does not take this device unless it is named on purpose; "" when it may. A console
// tty is the kernel's; a ttyS without a UART behind it leads nowhere.
std::string UnnamedDeviceRefusal(const SystemRoots& roots, const std::string& path);

}  // namespace hostreal
