// Shared by the benchmarks that measure terminal output: a presenter writing to a file in place
// of a terminal, and received text as it comes over the air.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "host/terminal/screen.h"

namespace bench {

struct Sink {
  FILE* out = std::tmpfile();
  FILE* in = std::fopen("/dev/null", "r");
  hostreal::Screen screen;
  long Bytes() const {
    struct stat st;
    fstat(fileno(out), &st);
    return static_cast<long>(st.st_size);
  }
};

inline bool Open(Sink& sink, const char* term, bool every_cell) {
  hostreal::Screen::Options o;
  o.out = sink.out;
  o.in = sink.in;
  o.term = term;
  o.every_cell = every_cell;
  std::string error;
  if (!sink.screen.Start(o, error)) {
    std::fprintf(stderr, "bench: %s\n", error.c_str());
    return false;
  }
  return true;
}

// Words as they come over the air, in lines of at most 70 characters ended by CR LF.
inline std::string Traffic(size_t n) {
  static const char* words[] = {"CQ", "DE", "DL1ABC", "PSE", "K", "TNX", "FER", "QSO", "UR",
                                "RST", "599", "NAME", "HANS", "QTH", "MUNICH", "73", "ES", "GL",
                                "PACTOR", "LINK", "OK", "WX", "SUNNY", "TEMP", "22C"};
  std::string text;
  unsigned seed = 12345;
  size_t line = 0;
  while (text.size() < n) {
    seed = seed * 1103515245u + 12345u;
    std::string w = words[(seed >> 16) % (sizeof words / sizeof *words)];
    if (line + w.size() + 1 > 70) {
      text += "\r\n";
      line = 0;
    }
    text += w + " ";
    line += w.size() + 1;
  }
  text.resize(n);
  return text;
}

}  // namespace bench
