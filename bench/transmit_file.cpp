// The file sending benchmark: koba on the virtual test host sends a 20 KB text file with Alt-S
// over a PACTOR link of the controller stand-in. Prints the rate achieved from the file's first
// byte on the wire to its last, against the serial line's limit, the controller's own rate over
// the air (which its flow control imposes), and the designed pacing: each byte's character or
// line delay, the character delay for every byte the program reads back meanwhile, and the
// status requests with their answers. A second run with a controller that never stops the
// flow shows how close the program comes to its designed pacing, that is how little idle time
// of its own it adds.
//
//   build/bench_transmit_file      (figures only; not a test)
#include <cstdint>
#include <cstdio>
#include <string>

#include "config/settings.h"
#include "core/main_loop.h"
#include "host/test/keys.h"
#include "link/command_channel.h"
#include "link/receive_stream.h"
#include "program/session_fixture.h"
#include "screen/text_windows.h"

namespace {

namespace keys = testhost::keys;
constexpr size_t kFileBytes = 20 * 1024;

std::string TwentyKilobytes() {
  std::string s;
  for (int n = 1; s.size() < kFileBytes; ++n) {
    std::string line = "LINE " + std::to_string(n) + " OF THE BENCHMARK FILE, A TEXT OF THE USUAL KIND\r\n";
    s += line.substr(0, kFileBytes - s.size());
  }
  return s;
}

struct Figures {
  double seconds = 0;       // first to last file byte on the wire
  double rate = 0;          // file bytes a second
  double designed_s = 0;    // the designed pacing's time for what happened
  size_t xoffs = 0;         // times the controller stopped the flow
  double stopped_s = 0;     // time the flow was stopped
  size_t requests = 0;      // status requests while sending
  double air_rate = 0;      // the bytes the controller sent over the air a second meanwhile
  bool complete = false;    // the controller took the whole file, once
};

Figures Send(const ptcsim::Options& options) {
  sessiontest::Session s(options);
  const std::string file = TwentyKilobytes();
  s.host.WriteFile("BENCH.TXT", file);
  bool sending_seen = false;
  s.steps = {
      {"standby", [&] { return koba::LinkState == 'S' && s.host.NowMs() >= 12000; },
       [&] { s.host.Type("\x1B" "C DL1ABC\r"); }},
      {"connected", [&] { return koba::LinkState == 'K' && koba::Transmitting; },
       [&] { s.host.Press(keys::Alt('s')); }},
      {"picker", [&] { return s.host.Text(44, 10, 15) == " Transmit File "; },
       [&] {
         s.host.Press(keys::kDown);  // ".." first, then the file
         s.host.Press(keys::kEnter);
       }},
      {"sending", [&] { return sending_seen = sending_seen || koba::FileSending; }, [] {}},
      {"sent", [&] { return !koba::FileSending; },
       [&] {
         s.host.Press(keys::Alt('x'));
         s.host.Press(keys::Char('y'));
       }},
  };
  s.Run(3 * 3600'000ull);

  Figures f;
  std::string sent;
  for (char c : file)
    if (c != '\n') sent += c;
  f.complete = s.peer.controller().TextTaken() == sent && s.peer.controller().TextLost() == 0;

  // The file's bytes on the wire: from the first byte of the file to its last.
  const uint64_t start_us = s.step_ms.size() > 3 ? s.step_ms[2] * 1000 : 0;
  uint64_t first = 0, last = 0;
  size_t matched = 0;
  const unsigned char_ms = koba::Settings.CharDelay, line_ms = koba::Settings.LineDelay;
  double designed_ms = 0;
  uint64_t xoff_at = 0;
  bool stopped = false, status_byte = false;
  size_t echoed = 0;
  for (const auto& w : s.host.Wire()) {
    const bool to_peer = w.dir == testhost::WireByte::Dir::kToPeer;
    const uint64_t t = to_peer ? w.sent_us : w.arrive_us;
    if (t < start_us || matched == sent.size()) continue;
    if (to_peer) {
      if (w.byte == static_cast<uint8_t>(sent[matched])) {
        if (matched == 0) first = w.sent_us;
        last = w.sent_us;
        ++matched;
        designed_ms += w.byte == '\r' ? line_ms : char_ms;
      } else if (w.byte == 0x1E && matched > 0) {
        ++f.requests;
        designed_ms += 2.0 * char_ms;  // the request with its pause, as any text sent
      }
    } else if (matched > 0) {
      if (w.byte == 0x13) {
        ++f.xoffs;
        xoff_at = t;
        stopped = true;
      } else if (w.byte == 0x11) {
        if (stopped) f.stopped_s += static_cast<double>(t - xoff_at) / 1e6;
        stopped = false;
      } else {
        designed_ms += char_ms;  // every byte read back passes with its character delay
        if (w.byte == 0x1E) designed_ms += koba::FlushPause;
        // The controller echoes each byte it sends over the air.
        if (!status_byte && w.byte > 0x03 && w.byte != 0x1E) ++echoed;
        status_byte = w.byte == 0x1E;
      }
    }
  }
  f.seconds = static_cast<double>(last - first) / 1e6;
  f.rate = f.seconds > 0 ? static_cast<double>(matched - 1) / f.seconds : 0;
  f.designed_s = designed_ms / 1000.0;
  f.air_rate = f.seconds > 0 ? static_cast<double>(echoed) / f.seconds : 0;
  return f;
}

void Print(const char* title, const ptcsim::Options& o, const Figures& f) {
  const double line_limit = static_cast<double>(o.baud) / 10.0;
  std::printf("%s\n", title);
  std::printf("  file %zu bytes in %.1f s: %.1f bytes/s%s\n", kFileBytes, f.seconds, f.rate,
              f.complete ? ", every byte taken once" : ", NOT every byte taken once");
  std::printf("  line limit at %u Bd:      %7.1f bytes/s (achieved %.1f %%)\n", o.baud, line_limit,
              100.0 * f.rate / line_limit);
  std::printf("  controller over the air:  %7.1f bytes/s, its repeats included (achieved %.1f %%; "
              "its nominal rate %u bytes/s)\n",
              f.air_rate, f.air_rate > 0 ? 100.0 * f.rate / f.air_rate : 0.0, o.air_cps);
  std::printf("  designed pacing:          %7.1f bytes/s for the bytes sent and read back "
              "(%.1f s; achieved time %.1f %% of it)\n",
              f.designed_s > 0 ? kFileBytes / f.designed_s : 0.0, f.designed_s,
              f.designed_s > 0 ? 100.0 * f.seconds / f.designed_s : 0.0);
  std::printf("  flow stopped %zu times, %.1f s in all (%.1f %% of the time); %zu status requests\n",
              f.xoffs, f.stopped_s, f.seconds > 0 ? 100.0 * f.stopped_s / f.seconds : 0.0, f.requests);
}

}  // namespace

int main() {
  ptcsim::Options pactor;  // the PACTOR link as the stand-in plays it: 30 characters a second
  Print("PACTOR link, 512-byte transmit buffer:", pactor, Send(pactor));

  ptcsim::Options fast;
  fast.air_cps = 100'000;  // a controller that never has to stop the flow
  fast.tx_buffer = 65536;
  Print("A controller that never stops the flow (the program's own pace):", fast, Send(fast));
  return 0;
}
