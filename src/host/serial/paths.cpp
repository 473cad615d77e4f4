/*
 * Resolves paths with realpath and cuts out their last part: "/dev/ttyUSB0" gives "ttyUSB0",
 * "/dev/" an empty string.
 */
#include "host/serial/paths.h"

#include <limits.h>
#include <stdlib.h>

namespace hostreal {

std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

std::string LastPart(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace hostreal
