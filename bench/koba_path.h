// Shared by the benchmarks of the real binary: which koba to run.
#pragma once

#include <string>

namespace bench {

// The koba named first on the command line, else the one beside this benchmark.
inline std::string KobaPath(int argc, char** argv) {
  if (argc > 1) return argv[1];
  std::string self = argv[0];
  size_t slash = self.rfind('/');
  return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/koba";
}

}  // namespace bench
