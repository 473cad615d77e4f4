// Fuzz target: the call list KOBA.CAL with arbitrary contents, loaded at the set-up and chosen
// from with Alt-F5 and a key the input picks. What must hold: the program ends in order; the
// list holds at most nine entries of at most eight characters, each the start of a line of the
// file, in the file's order; and a call placed from it puts exactly the call command on the
// wire, ESC "CLR" CR then "C " and a call of printable characters and CR, so that no byte of
// the file can add a command of its own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/program.h"
#include "fuzz/check.h"
#include "host/test/keys.h"
#include "operation/call_list.h"
#include "program/core_fixture.h"

namespace {

namespace keys = testhost::keys;

constexpr uint64_t kChooseMs = 12'000;  // set up, the first status report in

// Whether `entry` is the start of a line of the file (with its control characters and DELs left
// out),
// found from `from` on; `from` moves past that line.
bool StartsALine(const std::string& file, const std::string& entry, size_t& from) {
  while (from <= file.size()) {
    size_t end = file.find_first_of("\r\n\x1A", from);
    if (end == std::string::npos) end = file.size();
    std::string line;
    for (size_t i = from; i < end; ++i)
      if (static_cast<uint8_t>(file[i]) >= 0x20 && file[i] != '\x7F') line += file[i];
    from = end + 1;
    if (line.compare(0, entry.size(), entry) == 0) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
  coretest::CoreRun run;
  run.host.WriteFile("koba.cal", file);
  run.host.PressAt(kChooseMs, keys::AltF(5));
  const int pick = data[0] % 11;  // 1-9 the digit, 9 Esc, 10 the digit 0
  run.host.PressAt(kChooseMs + 500, pick < 9   ? keys::Char(static_cast<char>('1' + pick))
                                    : pick == 9 ? keys::kEsc
                                                : keys::Char('0'));
  // A key that chooses nothing leaves the window waiting: Esc closes it.
  run.host.PressAt(kChooseMs + 1000, keys::kEsc);
  const uint64_t end_ms = kChooseMs + 5000;
  std::string sent;
  run.host.At(end_ms, [&] {
    sent = run.SentTextFrom(kChooseMs, true);
    run.host.Press(keys::Alt('x'));
    run.host.Press(keys::Char('y'));
  });
  run.host.SetTimeLimit(end_ms + 30'000);
  testhost::RunResult r = run.Go();
  FUZZ_CHECK(r.end == testhost::RunResult::End::kReturned);
  FUZZ_CHECK(run.code == 0);

  FUZZ_CHECK(koba::CallListCount <= 9);
  size_t from = 0;
  for (uint8_t i = 0; i < koba::CallListCount; ++i) {
    const std::string& entry = koba::CallList[i];
    FUZZ_CHECK(entry.size() <= 8);
    FUZZ_CHECK(StartsALine(file, entry, from));
  }

  // The Esc that closes a waiting window goes to the controller when the window had already
  // gone: the operator's own key.
  if (sent.size() >= 1 && sent.back() == '\x1B') sent.pop_back();
  if (sent.empty()) return 0;
  const std::string head = "\x1B" "CLR\r" "C ";
  FUZZ_CHECK(sent.compare(0, head.size(), head) == 0);
  FUZZ_CHECK(sent.back() == '\r');
  const std::string call = sent.substr(head.size(), sent.size() - head.size() - 1);
  FUZZ_CHECK(!call.empty());
  for (unsigned char c : call) FUZZ_CHECK(c >= 0x20 && c != 0x7F);
  return 0;
}
