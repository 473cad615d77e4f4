// What the controller takes from a file that koba sends: no Ctrl-Z, and every line end as the
// CR the controller ends its lines at: CR LF and a CR alone as CR, an LF alone as CR too.
#pragma once

#include <string>

namespace senttest {

inline std::string AsSent(const std::string& file) {
  std::string out;
  bool after_cr = false;
  for (char c : file) {
    if (c == '\x1A') continue;
    if (c != '\n') out += c;
    else if (!after_cr) out += '\r';
    after_cr = c == '\r';
  }
  return out;
}

}  // namespace senttest
