// Small path helpers of the serial device code (sysfs, /dev and lock files).
#pragma once

#include <string>

namespace hostreal {

// The path with every symbolic link and "." or ".." resolved; empty when it does not resolve.
std::string RealPath(const std::string& path);
// What follows the last '/' of a path (the whole path when it has none).
std::string LastPart(const std::string& path);

}  // namespace hostreal
