// The journal benchmark: koba on the virtual test host receives a long stream of station text
// (and the operator types now and then), once with the journal off and once on. Prints the
// process CPU time per received character in both runs: the journal, off, must cost nothing
// measurable; on, it costs one write a line.
//
//   build/bench_journal            (figures only; not a test)
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/program.h"
#include "files/journal.h"
#include "program/core_fixture.h"

namespace {

constexpr uint64_t kFromMs = 12'000;
constexpr int kLines = 4000;  // 60 characters each, at the line rate of 9600 baud

double CpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double NsPerCharacter(const std::string& journal) {
  coretest::CoreRun run;
  koba::JournalName = journal.empty() ? "" : run.host.Path(journal);
  run.peer.status = [](uint64_t) { return coretest::kConnectedTraf; };
  std::string line = "\x02" + std::string(58, 'x') + "\r";
  uint64_t ms = kFromMs;
  for (int i = 0; i < kLines; ++i, ms += 70) run.peer.SendAt(ms, line);
  for (uint64_t t = kFromMs; t < ms; t += 5000) run.host.TypeAt(t, "ok\r");
  double from = -1, to = -1;
  run.host.StopWhen([&] {
    if (from < 0 && run.host.NowMs() >= kFromMs) from = CpuSeconds();
    if (run.host.NowMs() >= ms + 1000) to = CpuSeconds();
    return to >= 0;
  });
  run.Go();
  koba::JournalName.clear();
  return (to - from) * 1e9 / (kLines * 60.0);
}

}  // namespace

int main() {
  // Warm up once, then take the better of three runs each.
  NsPerCharacter("");
  double off = 1e18, on = 1e18;
  for (int i = 0; i < 3; ++i) {
    off = std::min(off, NsPerCharacter(""));
    on = std::min(on, NsPerCharacter("bench.jnl"));
  }
  std::printf("CPU per received character, journal off: %.0f ns\n", off);
  std::printf("CPU per received character, journal on:  %.0f ns (%+.1f %%)\n", on,
              (on - off) * 100.0 / off);
  return 0;
}
