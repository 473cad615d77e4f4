// A model of the PTC controller as koba uses it: command mode after ESC, terminal mode 3 with
// its stream markers and status byte, a small world of stations to connect with, listen,
// unproto, FEC and RTTY, and switchable faults. It runs on whatever clock its caller gives it
// (virtual microseconds on the test host, the real monotonic clock behind `koba --demo` and
// the `ptcsim` tool), and paces its output at 10 bit times a byte.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace ptcsim {

struct Options {
  uint32_t baud = 9600;          // serial rate: output is paced at 10 bits a byte
  uint64_t seed = 1;             // everything random follows from it
  size_t tx_buffer = 512;        // the controller's transmit buffer, for XOFF/XON
  std::string firmware = "2.1";  // shown in the reset banner after "Pactor"
  unsigned air_cps = 30;         // characters a second over the air
  bool incoming_calls = false;   // now and then a station calls us
  // faults
  bool fault_silent = false;     // answers nothing at all
  bool fault_no_pactor = false;  // the reset banner lacks "Pactor"
  bool fault_garbage = false;    // random garbage bytes now and then
  bool fault_link_loss = false;  // a link is lost in the middle of a transfer
  bool fault_phasing = false;    // links go through phasing now and then
};

class Controller {
 public:
  static constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
  explicit Controller(const Options& options = {});
  ~Controller();
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  // A byte from the terminal program has arrived.
  void Receive(uint8_t byte, uint64_t now_us);
  // Runs the model up to now_us.
  void Advance(uint64_t now_us);
  // The next byte for the terminal program, once its time on the line has come (and not while
  // the program has sent XOFF).
  std::optional<uint8_t> TakeOutput(uint64_t now_us);
  // The next time Advance or TakeOutput has something to do, or kNever.
  uint64_t NextEventUs() const;

  const Options& options() const;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace ptcsim
