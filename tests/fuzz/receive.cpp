// Fuzz target: the controller's byte stream, fed to the whole program on the test host once it
// is set up, in PACTOR standby, in a PACTOR link or in dumb terminal mode (the first byte
// chooses). What must hold: the program neither ends nor hangs; the frame of the split screen
// stays where it is (every window keeps to its rows); the cursor stays on the screen; and no
// byte leaves for the controller that no key or command asked for: with no key pressed, only
// status requests, the driver's own XON/XOFF and the changeover that an ERROR report asks for
// in AMTOR listen. The first byte also chooses the character and line delays: the built-in
// ones, which pace the screen slower than the line brings bytes (the ring fills, the driver
// holds the controller), or none.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/program.h"
#include "fuzz/check.h"
#include "fuzz/frame.h"
#include "fuzz/kept_run.h"
#include "fuzz/settle.h"
#include "host/test/keys.h"
#include "link/receive_stream.h"
#include "program/core_fixture.h"
#include "program/ini_fixture.h"
#include "screen/text_windows.h"
#include "screen/video.h"

namespace {

constexpr uint64_t kInjectMs = 10'600;  // set up (at 10 420 ms), the first status report in
constexpr uint64_t kSettleMs = 4'000;   // after the last byte: time for what it started

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  coretest::CoreRun& run = fuzztest::FreshRun((data[0] / 3) % 2 == 1);
  const int mode = data[0] % 3;  // 0 standby, 1 link, 2 dumb terminal
  run.peer.status = [mode](uint64_t) {
    return mode == 1 ? coretest::kConnectedTraf : coretest::kStandbyIdle;
  };
  if (mode == 2) run.host.PressAt(kInjectMs - 100, testhost::keys::F(10));
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  run.peer.SendAt(kInjectMs, bytes);
  // The operator asks to end (Alt-X Y) once the program has done with the bytes and what they
  // started (see SettledEnd), up to 700 ms later as the first byte chooses; at the latest, at
  // 9600 baud about a millisecond a byte with the program's own pacing on top, and a while for
  // what the last of them started.
  const uint64_t ask_ms = data[0] / 6 % 36 * 20;
  const uint64_t latest_ms = kInjectMs + (size * 12) + kSettleMs;
  // What the screen and the wire hold when the operator asks to end.
  bool looked = false, frame = false;
  size_t wire_end = 0;
  int col = 0, row = 0;
  fuzztest::SettledEnd end(run, [] { return true; }, ask_ms, latest_ms, [&] {
    looked = true;
    wire_end = run.host.Wire().size();
    col = run.host.CursorCol();
    row = run.host.CursorRow();
    frame = fuzztest::FrameInPlace(run.host, koba::SeparatorRow);
  });
  run.host.SetTimeLimit(latest_ms + 20'000);
  testhost::RunResult r = run.Go(koba::ProgramRunFromMainLoop);
  if (std::getenv("FUZZ_DEBUG"))
    std::fprintf(stderr, "%s, asked to end at %llu ms\n", r.Describe().c_str(),
                 static_cast<unsigned long long>(end.AtMs()));
  FUZZ_CHECK(looked);
  FUZZ_CHECK(r.end == testhost::RunResult::End::kReturned);  // ended, and in order
  FUZZ_CHECK(run.code == 0);

  FUZZ_CHECK(frame);
  FUZZ_CHECK(col >= 1 && col <= 80 && row >= 1 && row <= 25);

  const std::vector<testhost::WireByte>& wire = run.host.Wire();
  FUZZ_CHECK(wire_end <= wire.size());
  for (size_t i = 0; i < wire_end; ++i) {
    const testhost::WireByte& w = wire[i];
    if (w.dir != testhost::WireByte::Dir::kToPeer || w.sent_us < kInjectMs * 1000) continue;
    if (std::getenv("FUZZ_DEBUG"))
      std::fprintf(stderr, "sent %02X at %llu ms\n", w.byte,
                   static_cast<unsigned long long>(w.sent_us / 1000));
    FUZZ_CHECK(w.byte == 0x1E || w.byte == 0x11 || w.byte == 0x13 || w.byte == 0x19);
  }
  return 0;
}
