/*
 * Finds the ttys that have a device behind them and describes each one from attribute files under
 * the given roots, never opening a tty. SerialTtys collects the console names first, then walks
 * the class directory, follows each tty's device link and climbs from there towards the root of
 * the tree for the driver and the USB identity. UnnamedDeviceRefusal answers for a single path
 * from the same console names and UART type. An attribute that cannot be read counts as an empty
 * string throughout, so a missing file is not an error.
 */
#include "host/serial/tty_sysfs.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host/serial/paths.h"

namespace hostreal {
namespace {

// An absent file and an empty one give the same "", which callers take as "no such attribute".
// Trailing blanks go too, so that values can be compared and joined.
std::string ReadLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return "";
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  return line;
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat looks at the link itself, so a device link counts even when its target cannot be
  // reached.
  return lstat(path.c_str(), &st) == 0;
}

// Gives "" for a top-level directory or a name without a slash, which is what ends the climbing
// loops below.
std::string Parent(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

// ttyS2 before ttyS10: the letters, then the number at the end.
bool NameOrder(const std::string& a, const std::string& b) {
  auto split = [](const std::string& n) {
    // ttyS10 splits into "ttyS" and 10. A name of digits only gives npos + 1, which wraps to 0, so
    // its letters are empty.
    size_t digits = n.find_last_not_of("0123456789") + 1;
    return std::make_pair(n.substr(0, digits), std::strtoul(n.c_str() + digits, nullptr, 10));
  };
  auto sa = split(a), sb = split(b);
  // Names that split alike, such as ttyS1 and ttyS01, fall back to plain text order, so that two
  // different names never compare as equal.
  return sa != sb ? sa < sb : a < b;
}

// The driver of a tty's device. A serial port of a recent kernel sits on a port device of the
// "serial-base" bus, whose driver tells nothing: the controller's driver is further up.
std::string DriverOf(const std::string& device) {
  std::string dir = device;
  // Looks at the device itself and at most three directories above it.
  for (int up = 0; up < 4 && !dir.empty(); ++up, dir = Parent(dir)) {
    std::string driver = RealPath(dir + "/driver");
    if (driver.empty()) continue;
    if (driver.find("/bus/serial-base/") != std::string::npos) continue;
    return LastPart(driver);
  }
  return "";
}

void ReadUsb(const std::string& device, TtyInfo& info) {
  std::string dir = device;
  // The USB attributes belong to the adapter's own directory, above the interface the tty hangs
  // on. The nearest directory with an idVendor wins; climbing past it would reach the hub and
  // report that instead.
  for (int up = 0; up < 5 && !dir.empty(); ++up, dir = Parent(dir)) {
    std::string vendor = ReadLine(dir + "/idVendor");
    if (vendor.empty()) continue;
    info.usb_id = vendor + ":" + ReadLine(dir + "/idProduct");
    std::string maker = ReadLine(dir + "/manufacturer"), product = ReadLine(dir + "/product");
    info.usb_product = maker.empty() ? product : product.empty() ? maker : maker + " " + product;
    info.usb_serial = ReadLine(dir + "/serial");
    return;
  }
}

}  // namespace

std::string UartTypeName(int type) {
  static const char* const kNames[] = {"no UART", "8250",    "16450",   "16550",  "16550A",
                                       "Cirrus",  "16650",   "16650V2", "16750",  "Startech",
                                       "16C950",  "16654",   "16850",   "RSA"};
  // The kernel's type number is the index into the table, so the order of the names matters.
  // Negative numbers also end up as "type N".
  if (type >= 0 && type < static_cast<int>(sizeof kNames / sizeof kNames[0])) return kNames[type];
  return "type " + std::to_string(type);
}

std::set<std::string> ConsoleTtys(const SystemRoots& roots) {
  // The sources overlap, and the set keeps a name found in several of them once.
  std::set<std::string> consoles;
  std::istringstream active(ReadLine(roots.sys + "/class/tty/console/active"));
  for (std::string name; active >> name;) consoles.insert(name);
  std::ifstream proc(roots.proc + "/consoles");
  for (std::string line; std::getline(proc, line);) {
    std::istringstream fields(line);
    std::string name;
    // The name is the first field of each line; the rest is ignored.
    if (fields >> name) consoles.insert(name);
  }
  if (DIR* d = opendir((roots.sys + "/class/tty").c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name[0] == '.') continue;
      if (ReadLine(roots.sys + "/class/tty/" + name + "/console") == "Y") consoles.insert(name);
    }
    closedir(d);
  }
  return consoles;
}

std::vector<TtyInfo> SerialTtys(const SystemRoots& roots) {
  const std::set<std::string> consoles = ConsoleTtys(roots);
  std::vector<TtyInfo> ttys;
  const std::string classdir = roots.sys + "/class/tty";
  if (DIR* d = opendir(classdir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name[0] == '.') continue;
      const std::string dir = classdir + "/" + name;
      // Virtual consoles and pseudo-terminals drop out here, having no device link.
      if (!Exists(dir + "/device")) continue;
      TtyInfo info;
      info.name = name;
      std::string device = RealPath(dir + "/device");
      info.driver = DriverOf(device);
      std::string type = ReadLine(dir + "/type");
      // Without a type file the field stays at -1, which must remain distinct from 0, a port where
      // no UART answers.
      if (!type.empty()) info.uart_type = std::atoi(type.c_str());
      ReadUsb(device, info);
      info.console = consoles.count(name) > 0;
      ttys.push_back(info);
    }
    closedir(d);
  }
  std::sort(ttys.begin(), ttys.end(),
            [](const TtyInfo& a, const TtyInfo& b) { return NameOrder(a.name, b.name); });
  return ttys;
}

std::string TtyNameOf(const std::string& path) {
  std::string real = RealPath(path);
  return LastPart(real.empty() ? path : real);
}

std::string UnnamedDeviceRefusal(const SystemRoots& roots, const std::string& path) {
  const std::string name = TtyNameOf(path);
  if (ConsoleTtys(roots).count(name)) return "the kernel console";
  std::string type = ReadLine(roots.sys + "/class/tty/" + name + "/type");
  // Only a type that is present and 0 refuses the device; a tty without the attribute passes.
  if (!type.empty() && std::atoi(type.c_str()) == 0) return "no UART behind it";
  return "";
}

}  // namespace hostreal
