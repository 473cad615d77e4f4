// Fuzz target: the file transmitter on arbitrary file contents. The file is the PACTOR CQ text,
// sent with F8 while the controller reports unproto; the controller holds the flow with XOFF
// for a while at a time the input chooses. What must hold: the program ends in order, and the
// controller receives every byte of the file exactly once and in order, but for the Ctrl-Zs,
// which are not sent, and the line ends, which go out as the controller's CR: the LF of a
// CR LF is left out, an LF alone becomes a CR.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/program.h"
#include "fuzz/check.h"
#include "fuzz/kept_run.h"
#include "host/test/keys.h"
#include "link/receive_stream.h"
#include "screen/text_windows.h"
#include "program/core_fixture.h"
#include "program/ini_fixture.h"
#include "program/sent_text.h"

namespace {

constexpr uint64_t kF8Ms = 10'600;  // set up (at 10 420 ms), the first status report in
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
  // The second byte's low bit: the built-in character and line delays, or none (the file then
  // goes out at the line's rate and meets the XOFF sooner).
  coretest::CoreRun& run = fuzztest::FreshRun(data[1] & 1);
  run.peer.status = [](uint64_t) { return kUnprotoIdle; };
  const std::string file(reinterpret_cast<const char*>(data + 2), size - 2);
  run.host.WriteFile("KOBA.CQP", file);
  // XOFF some time into the file, XON a while later.
  const uint64_t xoff_ms = kF8Ms + 50 + data[0] * 20;
  run.peer.SendAt(xoff_ms, "\x13");
  run.peer.SendAt(xoff_ms + 10 + (data[1] >> 1) * 20, "\x11");
  // The unproto state as the F7 command sets it, for the controller's reports to confirm.
  run.host.At(kF8Ms - 100, [] { koba::LinkState = 'U'; });
  run.host.PressAt(kF8Ms, testhost::keys::F(8));
  // Keys typed while a file goes out are read and dropped (Esc stops it), and a key takes the
  // message at its end away: the operator ends the run once the file is out and the message has
  // had its display time. Each byte takes at least its character delay, a status report (a
  // file may hold 1Eh too) its pause.
  std::string sent;
  bool ended = false;
  uint64_t out_ms = 0;
  bool began = false;
  run.host.StopWhen([&] {
    const uint64_t now = run.host.NowMs();
    began |= koba::FileSending;
    if (out_ms == 0 && began && !koba::FileSending) out_ms = now;
    // A file with nothing to send (empty, or only LFs and Ctrl-Zs) may be through between two
    // looks: three seconds after F8 without a send going on, it is.
    if (out_ms == 0 && now >= kF8Ms + 3000 && !koba::FileSending) out_ms = now;
    if (!ended && out_ms != 0 && now >= out_ms + 3000) {
      ended = true;
      sent = run.SentTextFrom(kF8Ms);
      run.host.Press(testhost::keys::Alt('x'));
      run.host.Press(testhost::keys::Char('y'));
    }
    return false;
  });
  run.host.SetTimeLimit(kF8Ms + 30'000 + file.size() * 300);
  testhost::RunResult r = run.Go(koba::ProgramRunFromMainLoop);
  if (std::getenv("FUZZ_DEBUG"))
    std::fprintf(stderr, "%s out at %llu ended %d sending %d\nafter: %s\n%s\n", r.Describe().c_str(),
                 static_cast<unsigned long long>(out_ms), ended, koba::FileSending,
                 testhost::Visible(run.SentTextFrom(out_ms)).c_str(), run.host.ScreenText().c_str());
  FUZZ_CHECK(ended);
  FUZZ_CHECK(r.end == testhost::RunResult::End::kReturned);
  FUZZ_CHECK(run.code == 0);

  const std::string want = senttest::AsSent(file);
  if (std::getenv("FUZZ_DEBUG"))
    std::fprintf(stderr, "sent %s\nwant %s\n", testhost::Visible(Payload(sent)).c_str(),
                 testhost::Visible(Payload(want)).c_str());
  FUZZ_CHECK(Payload(sent) == Payload(want));
  return 0;
}
