// Shared by the benchmarks of the real binary: which koba to run.
#pragma once

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace bench {

// The absolute path of the koba named first on the command line, else of the one beside this
// benchmark; empty (and said on standard error) when there is no such program.
inline std::string KobaPath(int argc, char** argv) {
  std::string koba;
  if (argc > 1) {
    koba = argv[1];
  } else {
    std::string self = argv[0];
    size_t slash = self.rfind('/');
    koba = (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/koba";
  }
  char absolute[PATH_MAX];
  if (!realpath(koba.c_str(), absolute) || access(absolute, X_OK) != 0) {
    std::fprintf(stderr, "bench: no koba at %s\n", koba.c_str());
    return "";
  }
  return absolute;
}

}  // namespace bench
