// Output towards the terminal program: bytes paced at the serial rate, the stream markers of
// terminal mode 3, the quiet gap after a '*' line, and the transmit buffer with the XOFF and XON
// the controller sends as it fills and drains.

#include "ptcsim/controller_impl.h"

namespace ptcsim {

using namespace detail;

void Controller::Impl::Push(uint8_t b) {
  if (opts.fault_silent) return;
  if (out.empty() && flow.empty()) line_free_at = std::max(line_free_at, cur);
  out.push_back(b);
}

void Controller::Impl::PushFlow(uint8_t b) {
  if (opts.fault_silent) return;
  if (out.empty() && flow.empty()) line_free_at = std::max(line_free_at, cur);
  flow.push_back(b);
}

void Controller::Impl::Emit(Kind kind, std::string_view s) {
  if (s.empty()) return;
  if (term == 3 && kind != Kind::kPlain && kind != last_kind)
    Push(kind == Kind::kOwn ? kOwnText : kind == Kind::kReceived ? kReceivedText : kDelayedText);
  last_kind = kind;
  for (char c : s) {
    Push(static_cast<uint8_t>(c));
    at_line_start = c == '\r';
  }
}

void Controller::Impl::Emit(Kind kind, char c) { Emit(kind, std::string_view(&c, 1)); }

// A line that begins with '*' stands on its own line; what follows comes right after it.
void Controller::Impl::EmitStar(Kind kind, const std::string& text) {
  std::string s = at_line_start ? "" : "\r";
  Emit(kind, s + text + "\r");
}

std::string Controller::Impl::Prompt() const {
  return mode == Mode::kAmtor ? "\ramt: " : mode == Mode::kRtty ? "\rrty: " : "\rpac: ";
}

void Controller::Impl::UpdateFlow() {
  if (!xoff_sent && tx.size() >= XoffLevel(opts)) {
    PushFlow(kXoff);
    xoff_sent = true;
  } else if (xoff_sent && tx.size() <= XonLevel(opts)) {
    PushFlow(kXon);
    xoff_sent = false;
  }
}

void Controller::Impl::AddTx(uint8_t c) {
  if (tx.size() >= opts.tx_buffer) return;  // overrun: the byte is lost
  tx.push_back(c);
  UpdateFlow();
  EnsureTicking();
}

uint8_t Controller::Impl::PopTx() {
  uint8_t c = tx.front();
  tx.pop_front();
  UpdateFlow();
  return c;
}

void Controller::Impl::ClearTx() {
  tx.clear();
  UpdateFlow();
}

void Controller::Impl::ScheduleGarbage() {
  After(fault_rng.Range(2 * kSecond, 8 * kSecond), Scope::kGlobal, [this] {
    for (uint64_t n = fault_rng.Range(1, 5); n > 0; --n) {
      uint8_t b = static_cast<uint8_t>(fault_rng.Range(0, 255));
      // Line noise that would stop or start the program's sending is left out.
      if (b != kXon && b != kXoff && b != kStatusRequest) Push(b);
    }
    ScheduleGarbage();
  });
}

std::optional<uint8_t> Controller::Impl::TakeOutput(uint64_t now) {
  if (line_free_at > now) return std::nullopt;
  // A status reply goes out whole: its status byte follows the 1Eh at once, even when XOFF
  // came meanwhile, and no flow-control byte of ours comes between the two.
  if (reply_open && !out.empty()) {
    reply_open = false;
    uint8_t b = out.front();
    out.pop_front();
    line_free_at += byte_us;
    return b;
  }
  if (!flow.empty()) {
    uint8_t b = flow.front();
    flow.pop_front();
    line_free_at += byte_us;
    return b;
  }
  if (program_stopped || out.empty()) return std::nullopt;
  uint8_t b = out.front();
  out.pop_front();
  line_free_at += byte_us;
  reply_open = b == kStatusRequest;
  return b;
}

uint64_t Controller::Impl::NextOutputUs() const {
  return !flow.empty() || ((reply_open || !program_stopped) && !out.empty()) ? line_free_at
                                                                              : Controller::kNever;
}

}  // namespace ptcsim
