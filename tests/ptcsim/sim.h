// Drives a ptcsim::Controller on a virtual clock the test advances, and plays the terminal
// program's side of the line: it records every byte with its time and honours XON/XOFF.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ptcsim/controller.h"

namespace ptcsim::test {

inline constexpr uint64_t kMs = 1000;
inline constexpr uint64_t kS = 1'000'000;
// The terminal program asks for the status this often.
inline constexpr uint64_t kPollUs = 500 * kMs;

class Sim {
 public:
  explicit Sim(const Options& options = {}) : ptc(options) {}

  // Runs the model and takes its output up to `end`.
  void RunUntil(uint64_t end) {
    for (;;) {
      uint64_t t = ptc.NextEventUs();
      if (t > end) break;
      now = std::max(now, t);
      ptc.Advance(now);
      while (std::optional<uint8_t> b = ptc.TakeOutput(now)) {
        if (*b == kXoff) stopped = true;
        else if (*b == kXon) stopped = false;
        out += static_cast<char>(*b);
        times.push_back(now);
      }
    }
    now = std::max(now, end);
  }
  void RunFor(uint64_t us) { RunUntil(now + us); }

  // Sends bytes as the program's command channel would: one every `gap` microseconds.
  void Send(std::string_view s, uint64_t gap = 20 * kMs) {
    for (char c : s) {
      ptc.Receive(static_cast<uint8_t>(c), now);
      RunFor(gap);
    }
  }
  // ESC, the command and CR.
  void Command(std::string_view s) { Send("\x1b" + std::string(s) + "\r"); }

  // The start of every session of the program: PACTOR, terminal mode 3, reset.
  void SetUp() {
    Command("PT");
    Send("Term 3\r");
    Send("reset\r");
    RunFor(1500 * kMs);
  }

  // Sends text and returns everything the controller answers within `wait`.
  std::string Ask(std::string_view s, uint64_t wait = 2 * kS) {
    size_t from = out.size();
    Send(s);
    RunFor(wait);
    return Since(from);
  }

  // Sends a status request and returns the status byte of its answer (0xFF when none comes
  // within a second).
  uint8_t Status() {
    size_t from = out.size();
    Send("\x1e", 0);
    for (int i = 0; i < 100; ++i) {
      size_t at = out.find('\x1e', from);
      if (at != std::string::npos && at + 1 < out.size()) return static_cast<uint8_t>(out[at + 1]);
      RunFor(10 * kMs);
    }
    return 0xFF;
  }

  // Runs until `text` appears in the output after position `from`, at most `limit` long.
  // Returns the position where it starts, or npos.
  size_t RunUntilText(std::string_view text, uint64_t limit, size_t from = 0) {
    uint64_t end = now + limit;
    for (;;) {
      size_t at = out.find(text, from);
      if (at != std::string::npos) return at;
      if (now >= end) return std::string::npos;
      RunFor(10 * kMs);
    }
  }

  // As RunUntilText, asking for the status every kPollUs meanwhile as the program does.
  // Each answer is taken before the search goes on, so none is left on the line afterwards.
  size_t PollUntilText(std::string_view text, uint64_t limit, size_t from = 0) {
    uint64_t end = now + limit;
    for (;;) {
      size_t at = RunUntilText(text, std::min(kPollUs, end - now), from);
      if (at != std::string::npos || now >= end) return at;
      Status();
    }
  }

  // Output since `from` without the status answers (1Eh and its byte) and XON/XOFF, which
  // the program takes out of the text stream.
  std::string Text(size_t from = 0) const {
    std::string t;
    for (size_t i = std::min(from, out.size()); i < out.size(); ++i) {
      if (out[i] == '\x1e') ++i;
      else if (out[i] != '\x11' && out[i] != '\x13') t += out[i];
    }
    return t;
  }

  // The stream marker (01h, 02h or 03h) last set in the output from `from` up to `to`, status
  // answers skipped; 0 when none is.
  char LastMarker(size_t from, size_t to) const {
    char marker = 0;
    for (size_t i = from; i < std::min(to, out.size()); ++i) {
      if (out[i] == '\x1e') ++i;
      else if (out[i] >= '\x01' && out[i] <= '\x03') marker = out[i];
    }
    return marker;
  }

  // Output since `from` with the stream markers and status answers left in.
  std::string Since(size_t from) const { return out.substr(std::min(from, out.size())); }

  Controller ptc;
  uint64_t now = 0;
  std::string out;
  std::vector<uint64_t> times;  // when each byte of `out` was taken
  bool stopped = false;         // the controller has sent XOFF to the program
};

inline uint8_t LinkOf(uint8_t status) { return static_cast<uint8_t>(StatusLink(status)); }

}  // namespace ptcsim::test
