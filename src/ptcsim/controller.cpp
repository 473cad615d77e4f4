// The controller model's public face and its event calendar; the model itself is spread over
// the files named in controller_impl.h.
#include "ptcsim/controller.h"

#include "ptcsim/controller_impl.h"

namespace ptcsim {

using namespace detail;

// Runs the due events in order of time, including those that an event adds with a time no later
// than now. The clock stands at each event's own time while it runs, so delays count from there
// and not from now.
void Controller::Impl::Advance(uint64_t now) {
  while (!events.empty() && events.top().t <= now) {
    // Copied before the pop, because the function may add events and so move the queue's storage.
    Event e = events.top();
    events.pop();
    if (!Live(e)) continue;
    cur = std::max(cur, e.t);
    e.fn();
  }
  // A now earlier than the clock changes nothing; time never runs back.
  cur = std::max(cur, now);
  while (!events.empty() && !Live(events.top())) events.pop();
}

Controller::Impl::Impl(const Options& o)
    : opts(o),
      world_rng(o.seed),
      fault_rng(o.seed ^ 0x5A5A5A5A5A5A5A5Aull),
      incoming_rng(o.seed ^ 0x0123456789ABCDEFull),
      byte_us(ByteTimeUs(o.baud)) {
  // XoffLevel and XonLevel apply the same minimum of 16; the three must agree.
  opts.tx_buffer = std::max<size_t>(opts.tx_buffer, 16);
  // Each row gives name, help text, starting value, lowest and highest value, and whether it is an
  // ON/OFF switch.
  params = {
      {"MAXTry", "call attempts before giving up", 10, 1, 30, false},
      {"MAXErr", "repeats in a row before a link is lost", 30, 5, 127, false},
      {"MAXSum", "packets summed by memory ARQ", 30, 5, 60, false},
      {"TXDelay", "delay after keying the transmitter, in 10 ms", 3, 0, 50, false},
      {"ADelay", "AMTOR delay, in 10 ms", 2, 0, 50, false},
      {"TImeout", "link timeout without traffic, in minutes", 2, 0, 60, false},
      {"CWid", "CW identification after unproto and FEC", 0, 0, 1, true},
      {"CHObell", "bell at each changeover", 1, 0, 1, true},
      {"CONbell", "bell when a link is made", 1, 0, 1, true},
      {"ARx", "accept AMTOR calls", 1, 0, 1, true},
      {"USos", "AMTOR: unshift on space", 1, 0, 1, true},
      {"BOXlimit", "largest mailbox message, in kbytes", 16, 1, 64, false},
  };
  MakeHistory();
  if (opts.incoming_calls && opts.incoming_after_setup) incoming_waits_for_poll = true;
  else if (opts.incoming_calls) ScheduleIncoming();
  if (!opts.start_linked.empty()) StartLinked(opts.start_linked);
  if (opts.fault_garbage) ScheduleGarbage();
}

Controller::Controller(const Options& options) : impl_(new Impl(options)) {}
Controller::~Controller() { delete impl_; }

// Events due before the byte run first, so it meets the state of its own arrival time.
void Controller::Receive(uint8_t byte, uint64_t now_us) {
  impl_->Advance(now_us);
  impl_->Receive(byte);
}

void Controller::Advance(uint64_t now_us) { impl_->Advance(now_us); }

std::optional<uint8_t> Controller::TakeOutput(uint64_t now_us) {
  impl_->Advance(now_us);
  return impl_->TakeOutput(now_us);
}

// Advance clears dead events off the top of the calendar, so they do not normally set this time.
// One that dies later only causes an early wake-up that runs nothing.
uint64_t Controller::NextEventUs() const {
  const Impl& m = *impl_;
  uint64_t t = m.events.empty() ? kNever : m.events.top().t;
  return std::min(t, m.NextOutputUs());
}

const Options& Controller::options() const { return impl_->opts; }
uint8_t Controller::Status() const { return impl_->Status(); }
size_t Controller::TxBufferFill() const { return impl_->tx.size(); }
const std::string& Controller::TextTaken() const { return impl_->text_taken; }
size_t Controller::TextLost() const { return impl_->text_lost; }
size_t Controller::Messages() const { return impl_->mailbox.size(); }
// Messages count from 1; 0 or a number past the last gives an empty text.
std::string Controller::MessageText(size_t n) const {
  return n >= 1 && n <= impl_->mailbox.size() ? impl_->mailbox[n - 1].text : "";
}

// Seven eighths of the buffer: 448 of 512, with XON at 128. The gap keeps the flow from switching
// at every byte.
size_t Controller::XoffLevel(const Options& options) {
  size_t size = std::max<size_t>(options.tx_buffer, 16);
  return size - size / 8;
}
size_t Controller::XonLevel(const Options& options) { return std::max<size_t>(options.tx_buffer, 16) / 4; }

// Rounded up, so output never runs faster than the line: 9600 baud gives 1042, not 1041. A rate of
// 0 counts as 1, and the 64-bit sum cannot overflow.
uint64_t Controller::ByteTimeUs(uint32_t baud) {
  uint64_t b = std::max<uint32_t>(baud, 1);
  return (10'000'000 + b - 1) / b;
}

}  // namespace ptcsim
