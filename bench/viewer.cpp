// The viewer benchmark: koba on the virtual test host with a KOBA.LOG of 20 MB. Prints the real
// time from the logbook command (Alt-L) to its first page, and of a find through the whole file
// listing every match at once with Alt-A: for a call found in one line of a hundred, and for a
// text found in every line. Virtual waits cost no real time, so the figures are the program's
// own work.
//
//   build/bench_viewer            (figures only; not a test)
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "bench/own_process.h"
#include "config/settings.h"
#include "core/program.h"
#include "files/logbook.h"
#include "files/viewer.h"
#include "host/test/keys.h"
#include "host/test/test_host.h"
#include "ptcsim/virtual_peer.h"
#include "screen/line_input.h"

namespace {

namespace keys = testhost::keys;
using Clock = std::chrono::steady_clock;

constexpr size_t kLogBytes = 20u << 20;

// Lines as the logbook writes them, with calls and remarks that vary; every 100th line has the
// partner DL1ABC.
std::string MakeLog(size_t& lines) {
  static const char* const remarks[] = {"", "NICE QSO", "TNX FER QSO", "WX SUNNY", "73"};
  std::string log;
  log.reserve(kLogBytes + 100);
  uint32_t seed = 12345;
  lines = 0;
  while (log.size() < kLogBytes) {
    seed = seed * 1103515245u + 12345u;
    std::string call = lines % 100 == 50 ? "DL1ABC"
                                         : "DK" + std::to_string(seed % 10) + "X" +
                                               static_cast<char>('A' + seed / 10 % 26) +
                                               static_cast<char>('A' + seed / 260 % 26);
    char date[11], start[6], end[6];
    std::snprintf(date, sizeof date, "%02u.%02u.1996", seed % 28 + 1, seed / 28 % 12 + 1);
    std::snprintf(start, sizeof start, "%02u:%02u", seed / 7 % 24, seed / 11 % 60);
    std::snprintf(end, sizeof end, "%02u:%02u", seed / 13 % 24, seed / 17 % 60);
    log += koba::LogLineStart(call, "PAB"[seed % 3], date, start) + "..." + end + "  " +
           remarks[seed / 19 % 5] + "\r\n";
    ++lines;
  }
  return log;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Figures {
  double open_ms = -1, find_ms = 0;
  bool ended = false;
};

Figures Measure(const std::string& log, const std::string& text) {
  testhost::TestHost host;
  ptcsim::VirtualPeer peer;
  host.AttachPeer(1, peer);
  host.WriteFile("KOBA.LOG", log);
  host.At(15'000, [] { koba::Settings.DiskLog = "ON"; });  // after the set-up
  host.PressAt(20'000, keys::Alt('l'));
  host.PressAt(21'000, keys::Alt('f'));
  host.TypeAt(21'100, text + "\r");
  host.PressAt(22'000, keys::Alt('a'));

  // The host looks at the stop condition at every wait; the program's work lies between them.
  Figures f;
  Clock::time_point last = Clock::now();
  host.StopWhen([&] {
    Clock::time_point now = Clock::now();
    if (f.open_ms < 0 && koba::ViewerOpen) f.open_ms = Ms(now - last);
    if (koba::InputLine == text) {  // from the search text's Enter on
      f.find_ms += Ms(now - last);
      f.ended = koba::ViewerAtEnd;
    }
    last = Clock::now();
    return f.ended;
  });
  host.StopAt(60'000);
  host.Run([] { koba::ProgramRun(); });
  return f;
}

}  // namespace

int main() {
  size_t lines = 0;
  const std::string log = MakeLog(lines);
  std::printf("koba viewer benchmark: test host, KOBA.LOG of %.1f MB, %zu lines\n",
              static_cast<double>(log.size()) / (1 << 20), lines);
  struct Case {
    const char* what;
    const char* text;
  };
  for (const Case& c : {Case{"a call in 1 of 100 lines", "DL1ABC"},
                        Case{"a text in every line", "1996"}}) {
    InOwnProcess([&] {
      Figures f = Measure(log, c.text);
      std::printf("find \"%s\" (%s):\n", c.text, c.what);
      std::printf("  open to the first page  %.2f ms\n", f.open_ms);
      if (f.ended)
        std::printf("  find with Alt-A         %.2f ms\n", f.find_ms);
      else
        std::printf("  find with Alt-A         did not reach the end of the file\n");
    });
  }
  return 0;
}
