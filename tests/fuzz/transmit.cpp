// Fuzz target: the file transmitter on arbitrary file contents. The file is the PACTOR CQ text,
// sent with F8 while the controller reports unproto; the controller holds the flow with XOFF
// for a while at a time the input chooses. What must hold: the program ends in order, and the
// controller receives every byte of the file exactly once and in order, but for the LFs (the
// controller ends its lines itself) and the Ctrl-Zs, which are not sent.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/program.h"
#include "fuzz/check.h"
#include "host/test/keys.h"
#include "link/receive_stream.h"
#include "program/core_fixture.h"

namespace {

constexpr uint64_t kF8Ms = 12'000;           // set up, the first status report in
constexpr uint8_t kUnprotoIdle = 0x40 | 0x08 | 0x02;  // link code 4, sending, TRAF

// The bytes that matter on the line: the flow-control and status-request codes are left out on
// both sides, as a file may hold them too.
std::string Payload(const std::string& bytes) {
  std::string out;
  for (char c : bytes)
    if (c != 0x11 && c != 0x13 && c != 0x1E) out += c;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1500) return 0;
  coretest::CoreRun run;
  run.peer.status = [](uint64_t) { return kUnprotoIdle; };
  const std::string file(reinterpret_cast<const char*>(data + 2), size - 2);
  run.host.WriteFile("KOBA.CQP", file);
  // XOFF some time into the file, XON a while later.
  const uint64_t xoff_ms = kF8Ms + 50 + data[0] * 20;
  run.peer.SendAt(xoff_ms, "\x13");
  run.peer.SendAt(xoff_ms + 10 + data[1] * 10, "\x11");
  // The unproto state as the F7 command sets it, for the controller's reports to confirm.
  run.host.At(kF8Ms - 100, [] { koba::LinkState = 'U'; });
  run.host.PressAt(kF8Ms, testhost::keys::F(8));
  // Each byte takes its character delay (a line end its line delay) and the echo's pacing.
  const uint64_t end_ms = kF8Ms + 5'000 + file.size() * 60 + data[1] * 10;
  run.host.PressAt(end_ms, testhost::keys::Alt('x'));
  run.host.PressAt(end_ms + 100, testhost::keys::Char('y'));
  std::string sent;
  run.host.At(end_ms, [&] { sent = run.SentTextFrom(kF8Ms); });
  run.host.SetTimeLimit(end_ms + 20'000);
  testhost::RunResult r = run.Go();
  FUZZ_CHECK(r.end == testhost::RunResult::End::kReturned);
  FUZZ_CHECK(run.code == 0);

  std::string want;
  for (char c : file)
    if (c != 0x0A && c != 0x1A) want += c;
  if (std::getenv("FUZZ_DEBUG"))
    std::fprintf(stderr, "sent %s\nwant %s\n", testhost::Visible(Payload(sent)).c_str(),
                 testhost::Visible(Payload(want)).c_str());
  FUZZ_CHECK(Payload(sent) == Payload(want));
  return 0;
}
