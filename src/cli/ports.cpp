/*
 * Prints the serial ttys of the machine, then the device that the chosen COM port leads to. The
 * command takes the COM number from the settings file in the current directory, puts it into a
 * query with the --port text and has the listing written to standard output. The listing reads the
 * by-id links once, as pairs of tty name and link path, and matches them against each tty it gets
 * from sysfs. A flag notes whether a usable device was printed, and the closing line about the COM
 * port comes in every case.
 */
#include "cli/ports.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <vector>

#include "host/serial/paths.h"
#include "host/serial/uucp_lock.h"
#include "host/terminal/real_host.h"
#include "pc/dos.h"

namespace kobacli {
namespace {

// A directory that cannot be opened gives an empty list, so a machine without by-id links just
// shows none. The order is by character, which puts ttyS10 before ttyS2.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Where a link points, made absolute against the link's own directory, without resolving
// further links.
std::string LinkTarget(const std::string& dir, const std::string& name) {
  char buffer[PATH_MAX];
  ssize_t n = readlink((dir + "/" + name).c_str(), buffer, sizeof buffer - 1);
  if (n < 0) return "";
  // readlink writes no closing zero, so the text is built from the length it returned.
  std::string target(buffer, static_cast<size_t>(n));
  if (target.empty() || target[0] != '/') target = dir + "/" + target;
  return pc::dos::NormalizePath(target);
}

// The parts are joined by add, which puts a comma only before a part that has something in front
// of it; a tty with nothing known gives an empty text.
std::string Describe(const hostreal::TtyInfo& tty) {
  std::string text = tty.driver.empty() ? "" : tty.driver;
  auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
  if (tty.uart_type >= 0) add("UART " + hostreal::UartTypeName(tty.uart_type));
  if (!tty.usb_id.empty())
    add("USB " + tty.usb_id + (tty.usb_product.empty() ? "" : " " + tty.usb_product));
  if (!tty.usb_serial.empty()) add("serial number " + tty.usb_serial);
  if (tty.console) add("the kernel console");
  return text;
}

}  // namespace

int ComPortOfSettings() {
  std::string name = "KOBA.INI";
  if (DIR* dir = opendir(".")) {
    while (dirent* e = readdir(dir))
      if (strcasecmp(e->d_name, "KOBA.INI") == 0) name = e->d_name;
    closedir(dir);
  }
  std::ifstream ini(name, std::ios::binary);
  std::string line;
  if (!ini || !std::getline(ini, line)) return 1;
  // strtol stops at the first character that is no digit, so "3" with a carriage return behind it
  // gives 3. A line without a number gives 0 and so falls back to 1, as does 5.
  long com = std::strtol(line.c_str(), nullptr, 10);
  return com >= 1 && com <= 4 ? static_cast<int>(com) : 1;
}

void ListPorts(const PortsQuery& query, std::ostream& out) {
  const std::string& dev = query.roots.dev;
  const std::string by_id = dev + "/serial/by-id";
  // The links udev makes, by the tty they lead to (the links are read, never followed to a
  // device's open).
  std::vector<std::pair<std::string, std::string>> links;
  for (const auto& name : Names(by_id))
    links.emplace_back(hostreal::LastPart(LinkTarget(by_id, name)), by_id + "/" + name);
  bool any = false;
  const hostreal::UucpLock locks(query.lock_dirs);
  struct stat st{};
  if (stat((query.roots.sys + "/class/tty").c_str(), &st) != 0) {
    // Without sysfs (some containers) only the names under /dev are known.
    for (const auto& [target, link] : links) out << link << " -> " << target << "\n";
    for (const auto& name : Names(dev))
      for (const char* prefix : {"ttyUSB", "ttyACM", "ttyS"})
        if (name.rfind(prefix, 0) == 0) {
          out << dev << "/" << name << "\n";
          any = true;
        }
    if (any) out << "(no " << query.roots.sys << "/class/tty: nothing more is known of them)\n";
  }
  for (const auto& tty : hostreal::SerialTtys(query.roots)) {
    if (tty.uart_type == 0) continue;  // the kernel makes ttyS ports that have no UART
    std::string description = Describe(tty);
    if (std::string held = locks.Holder(dev + "/" + tty.name); !held.empty())
      description += (description.empty() ? "" : ", ") + held;
    out << dev << "/" << tty.name << (description.empty() ? "" : "  " + description) << "\n";
    for (const auto& [target, link] : links)
      if (target == tty.name) out << "  " << link << "\n";
    // The console is listed but does not count as usable: with nothing else found, the "no serial
    // device" line still follows it.
    any |= !tty.console;
  }
  if (!any)
    out << "no serial device to use (koba --demo runs with the built-in controller stand-in)\n";
  std::string path = hostreal::ComPath(query.com, query.port);
  out << "koba would use COM" << query.com << ": " << path;
  // A path that was named is not questioned. For one that was not, a refusal is reported first,
  // and only without a refusal is it checked whether the device exists.
  std::string refusal = hostreal::ComPathNamed(query.com, query.port)
                            ? std::string()
                            : hostreal::UnnamedDeviceRefusal(query.roots, path);
  if (!refusal.empty())
    out << ", but takes it only when --port or KOBA_COM" << query.com << " names it: " << refusal;
  else if (stat(path.c_str(), &st) != 0)
    out << " (not there)";
  out << "\n";
}

int RunPorts(const std::string& port) {
  PortsQuery query;
  query.port = port;
  query.com = ComPortOfSettings();
  ListPorts(query, std::cout);
  return 0;
}

}  // namespace kobacli
