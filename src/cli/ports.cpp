#include "cli/ports.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <vector>

#include "host/terminal/real_host.h"
#include "pc/dos.h"

namespace kobacli {
namespace {

std::vector<std::string> Names(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != ".." && name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    closedir(d);
  }
  // ttyS2 before ttyS10: by the number at the end, then by name.
  auto number = [&](const std::string& n) {
    return std::strtoul(n.c_str() + prefix.size(), nullptr, 10);
  };
  std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    return number(a) != number(b) ? number(a) < number(b) : a < b;
  });
  return names;
}

// Where a link points, made absolute against the link's own directory, without resolving
// further links.
std::string LinkTarget(const std::string& dir, const std::string& name) {
  char buffer[PATH_MAX];
  ssize_t n = readlink((dir + "/" + name).c_str(), buffer, sizeof buffer - 1);
  if (n < 0) return "";
  std::string target(buffer, static_cast<size_t>(n));
  if (target.empty() || target[0] != '/') target = dir + "/" + target;
  return pc::dos::NormalizePath(target);
}

bool UartAnswers(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  serial_struct info{};
  bool answers = ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
  close(fd);
  return answers;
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
  long com = std::strtol(line.c_str(), nullptr, 10);
  return com >= 1 && com <= 4 ? static_cast<int>(com) : 1;
}

void ListPorts(const PortsQuery& query, std::ostream& out) {
  const std::string by_id = query.dev + "/serial/by-id";
  bool any = false;
  for (const auto& name : Names(by_id, "")) {
    out << by_id << "/" << name << " -> " << LinkTarget(by_id, name) << "\n";
    any = true;
  }
  for (const char* prefix : {"ttyUSB", "ttyACM"})
    for (const auto& name : Names(query.dev, prefix)) {
      out << query.dev << "/" << name << "\n";
      any = true;
    }
  const auto& answers = query.uart_answers ? query.uart_answers : UartAnswers;
  for (const auto& name : Names(query.dev, "ttyS")) {
    std::string path = query.dev + "/" + name;
    if (!answers(path)) continue;
    out << path << "\n";
    any = true;
  }
  if (!any) out << "no serial devices found\n";
  std::string path = hostreal::ComPath(query.com, query.port);
  out << "koba would use COM" << query.com << ": " << path;
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) out << " (not there)";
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
