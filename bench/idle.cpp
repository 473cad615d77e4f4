// The idle benchmark: koba on the virtual test host against the controller stand-in. Prints
// the CPU time the program uses while idle in PACTOR standby (process CPU seconds per virtual
// second: on the virtual host nothing sleeps, so this is the work of the passes themselves, a
// proxy for the real host's load), the status requests sent per second idle in standby and
// while listening, and the time from a key becoming available to its byte leaving the port.
//
//   build/bench_idle            (figures only; not a test)
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/own_process.h"
#include "core/program.h"
#include "host/test/keys.h"
#include "host/test/test_host.h"
#include "link/receive_stream.h"
#include "ptcsim/virtual_peer.h"

namespace {

constexpr uint64_t kFromMs = 20'000;          // well after the set-up
constexpr uint64_t kSpanMs = 10 * 60'000;     // ten virtual minutes

double CpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

size_t StatusRequests(const testhost::TestHost& host, uint64_t from_ms, uint64_t to_ms) {
  size_t n = 0;
  for (const auto& w : host.Wire())
    if (w.dir == testhost::WireByte::Dir::kToPeer && w.byte == 0x1E &&
        w.sent_us >= from_ms * 1000 && w.sent_us < to_ms * 1000)
      ++n;
  return n;
}

struct IdleFigures {
  double cpu_per_virtual_s = 0;
  double requests_per_s = 0;
  char link_state = '?';
};

// Runs the program idle from kFromMs for kSpanMs; listening when asked (the listen command
// typed as a controller command, as the mode commands are not there yet).
IdleFigures RunIdle(bool listening) {
  testhost::TestHost host;
  ptcsim::VirtualPeer peer;
  host.AttachPeer(1, peer);
  if (listening) host.TypeAt(12'000, "\x1B" "L 1\r");
  const uint64_t to = kFromMs + kSpanMs;
  double cpu_from = -1, cpu_to = -1;
  IdleFigures f;
  host.StopWhen([&] {
    if (cpu_from < 0 && host.NowMs() >= kFromMs) {
      cpu_from = CpuSeconds();
      f.link_state = koba::LinkState;
    }
    if (cpu_to < 0 && host.NowMs() >= to) cpu_to = CpuSeconds();
    return cpu_to >= 0;
  });
  host.SetTimeLimit(to + 60'000);
  host.Run([] { koba::ProgramRun(); });
  f.cpu_per_virtual_s = (cpu_to - cpu_from) / (static_cast<double>(kSpanMs) / 1000.0);
  f.requests_per_s = static_cast<double>(StatusRequests(host, kFromMs, to)) /
                     (static_cast<double>(kSpanMs) / 1000.0);
  return f;
}

// Keys pressed now and then in standby: how long each waits before its byte goes out.
std::vector<double> KeyLatenciesMs() {
  testhost::TestHost host;
  ptcsim::VirtualPeer peer;
  host.AttachPeer(1, peer);
  std::vector<uint64_t> pressed_us;
  uint64_t at = kFromMs;
  for (int i = 0; i < 400; ++i) {
    // 0.5 to 3 s apart, irregularly: the keys meet the poll cycle at every phase.
    at += 500 + static_cast<uint64_t>(i) * 7919 % 2503;
    host.PressAt(at, testhost::keys::Char(static_cast<uint8_t>('a' + i % 26)));
    pressed_us.push_back(at * 1000);
  }
  host.StopAt(pressed_us.back() / 1000 + 2000);
  host.SetTimeLimit(pressed_us.back() / 1000 + 10'000);
  host.Run([] { koba::ProgramRun(); });

  std::vector<double> latencies;
  const auto& wire = host.Wire();
  size_t w = 0;
  for (uint64_t t : pressed_us) {
    while (w < wire.size() && (wire[w].dir != testhost::WireByte::Dir::kToPeer ||
                               wire[w].byte == 0x1E || wire[w].sent_us < t))
      ++w;
    if (w == wire.size()) break;
    latencies.push_back(static_cast<double>(wire[w].sent_us - t) / 1000.0);
    ++w;
  }
  return latencies;
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[i];
}

}  // namespace

int main() {
  std::printf("koba idle benchmark: test host, controller stand-in, %llu virtual minutes each\n",
              static_cast<unsigned long long>(kSpanMs / 60'000));

  InOwnProcess([] {
    IdleFigures standby = RunIdle(false);
    std::printf("standby (LinkState '%c'):\n", standby.link_state);
    std::printf("  CPU while idle          %.4f %% of one core (CPU s per virtual s x 100)\n",
                standby.cpu_per_virtual_s * 100.0);
    std::printf("  status requests         %.2f per second\n", standby.requests_per_s);
  });

  InOwnProcess([] {
    IdleFigures listen = RunIdle(true);
    std::printf("listening (LinkState '%c'):\n", listen.link_state);
    std::printf("  CPU                     %.4f %% of one core\n", listen.cpu_per_virtual_s * 100.0);
    std::printf("  status requests         %.2f per second\n", listen.requests_per_s);
  });

  InOwnProcess([] {
    std::vector<double> lat = KeyLatenciesMs();
    size_t at_once = static_cast<size_t>(
        std::count_if(lat.begin(), lat.end(), [](double ms) { return ms <= 1.0; }));
    std::printf("key to wire in standby (%zu keys, 0.5-3 s apart):\n", lat.size());
    std::printf("  within 1 ms             %zu of %zu (%.1f %%)\n", at_once, lat.size(),
                100.0 * static_cast<double>(at_once) / static_cast<double>(lat.size()));
    // A key that comes while a status report is being handled ends its pauses early but still
    // waits out the paced reads and flushes under way, one character delay (10 ms) each.
    size_t buckets[5] = {};
    for (double ms : lat) buckets[ms <= 1.0 ? 0 : std::min<size_t>(4, (static_cast<size_t>(ms) + 9) / 10)]++;
    std::printf("  up to 10/20/30/40+ ms   %zu / %zu / %zu / %zu\n", buckets[1], buckets[2],
                buckets[3], buckets[4]);
    std::printf("  median %.3f ms, 90 %% %.3f ms, 99 %% %.3f ms, max %.3f ms\n",
                Percentile(lat, 0.5), Percentile(lat, 0.9), Percentile(lat, 0.99),
                Percentile(lat, 1.0));
  });
  return 0;
}
