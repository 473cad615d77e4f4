// Fuzz target: the file viewer on arbitrary file contents, as the logbook (Alt-L with the disk
// logbook on), moved through with the keys the input chooses (PgDn, Down, Home, a find with
// Alt-F). What must hold: the program ends in order; Esc closes the viewer and the split
// screen is back with its frame where it was; the cursor stays on the screen; nothing goes to
// the controller but status requests and the driver's own XON/XOFF.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "core/program.h"
#include "files/viewer.h"
#include "fuzz/check.h"
#include "fuzz/frame.h"
#include "fuzz/kept_run.h"
#include "fuzz/settle.h"
#include "host/test/keys.h"
#include "program/core_fixture.h"
#include "screen/text_windows.h"

namespace {

namespace keys = testhost::keys;

constexpr uint64_t kOpenMs = 10'600;  // set up (at 10 420 ms), the first status report in
constexpr uint64_t kGapMs = 400;      // between the operator's keys

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t moves = std::min<size_t>(data[0] % 24, size - 1);
  const std::string file(reinterpret_cast<const char*>(data + 1 + moves), size - 1 - moves);
  coretest::CoreRun& run = fuzztest::FreshRun();
  run.host.WriteFile("KOBA.LOG", file);
  run.host.At(kOpenMs - 100, [] { koba::Settings.DiskLog = "ON"; });
  uint64_t at = kOpenMs;
  run.host.PressAt(at, keys::Alt('l'));
  // The operator's keys go to the viewer while it is open; one that ends it (the last page, a
  // find that found nothing) leaves the rest untyped, as an operator would stop.
  auto to_viewer = [&run](uint64_t when, std::function<void()> press) {
    run.host.At(when, [press] {
      if (koba::ViewerOpen) press();
    });
  };
  for (size_t i = 0; i < moves; ++i) {
    at += kGapMs;
    const uint8_t m = data[1 + i];
    switch (m % 4) {
      case 0: to_viewer(at, [&run] { run.host.Press(keys::kPgDn); }); break;
      case 1: to_viewer(at, [&run] { run.host.Press(keys::kDown); }); break;
      case 2: to_viewer(at, [&run] { run.host.Press(keys::kHome); }); break;
      default:  // a find: a letter, then Return
        to_viewer(at, [&run, m] {
          run.host.Press(keys::Alt('f'));
          run.host.Type(std::string(1, static_cast<char>('A' + m % 26)) + "\r");
        });
        break;
    }
  }
  // Esc while the viewer is open, again a little later (the first may have answered a find's
  // question or taken a message away), then the ending.
  for (int i = 0; i < 3; ++i) {
    at += 3000;
    to_viewer(at, [&run] { run.host.Press(keys::kEsc); });
  }
  // Nothing more is typed once the viewer has been open and is closed again (the keys still
  // to come go to the viewer only), or once the last Esc is past. The operator asks to end
  // when the program has settled after that (see SettledEnd), up to 700 ms later as the first
  // byte chooses, or 6 s after the last Esc.
  bool opened = false;
  auto typed = [&run, &opened, last_esc = at] {
    opened |= koba::ViewerOpen;
    return (opened && !koba::ViewerOpen) || run.host.NowMs() >= last_esc;
  };
  const uint64_t latest_ms = at + 6000;
  bool viewer_open = true, frame = false;
  size_t wire_end = 0;
  fuzztest::SettledEnd end(run, typed, data[0] / 24 * 70, latest_ms, [&] {
    viewer_open = koba::ViewerOpen;
    wire_end = run.host.Wire().size();
    frame = fuzztest::FrameInPlace(run.host, koba::SeparatorRow);
  });
  run.host.SetTimeLimit(latest_ms + 30'000);
  testhost::RunResult r = run.Go(koba::ProgramRunFromMainLoop);
  if (std::getenv("FUZZ_DEBUG"))
    std::fprintf(stderr, "%s, asked to end at %llu ms, open %d\n%s\n", r.Describe().c_str(),
                 static_cast<unsigned long long>(end.AtMs()), viewer_open,
                 run.host.ScreenText().c_str());
  FUZZ_CHECK(end.Ended());
  FUZZ_CHECK(r.end == testhost::RunResult::End::kReturned);
  FUZZ_CHECK(run.code == 0);

  FUZZ_CHECK(!viewer_open);
  FUZZ_CHECK(frame);
  const std::vector<testhost::WireByte>& wire = run.host.Wire();
  FUZZ_CHECK(wire_end <= wire.size());
  for (size_t i = 0; i < wire_end; ++i) {
    const testhost::WireByte& w = wire[i];
    if (w.dir != testhost::WireByte::Dir::kToPeer || w.sent_us < kOpenMs * 1000) continue;
    if (std::getenv("FUZZ_DEBUG"))
      std::fprintf(stderr, "sent %02X at %llu\n", w.byte, static_cast<unsigned long long>(w.sent_us / 1000));
    FUZZ_CHECK(w.byte == 0x1E || w.byte == 0x11 || w.byte == 0x13);
  }
  return 0;
}
