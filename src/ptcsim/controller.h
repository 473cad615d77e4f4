// A model of the PTC controller as koba uses it: command mode after ESC, terminal mode 3 with
// its stream markers and status byte, a small world of stations to connect with, listen,
// unproto, FEC and RTTY, and switchable faults. It runs on whatever clock its caller gives it
// (virtual microseconds on the test host, the real monotonic clock behind `koba --demo` and
// the `ptcsim` tool), and paces its output at 10 bit times a byte.
#pragma once

#include <cstddef>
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
  unsigned incoming_mean_s = 120;  // mean time between incoming calls, in seconds
  // The first pause before an incoming call counts from the first status request after a
  // reset (the terminal program has set the controller up and polls it), not from the start.
  bool incoming_after_setup = false;
  // faults
  bool fault_silent = false;     // answers nothing at all
  bool fault_no_pactor = false;  // the reset banner lacks "Pactor"
  bool fault_garbage = false;    // random garbage bytes now and then
  bool fault_link_loss = false;  // a link is lost in the middle of a transfer
  bool fault_phasing = false;    // links go through phasing now and then
  // Starts in a PACTOR link with this station of the world, in terminal mode 3, as a terminal
  // program that ended without resetting the controller leaves it; "" starts in standby.
  std::string start_linked;
};

// The status byte that follows 1Eh in terminal mode 3:
// bit 7 unused, bits 6-4 link code, bit 3 transmitting, bits 2-0 protocol state.
enum class LinkCode : uint8_t {
  kStandby = 0, kAmtor = 1, kPactor = 2, kFec = 3, kUnproto = 4, kRtty = 5, kListen = 6,
  kCalling = 7,
};
enum class Protocol : uint8_t {
  kError = 0, kRequ = 1, kTraf = 2, kIdle = 3, kOver = 4, kPhase = 5, kSync = 6, kIgnor = 7,
};
constexpr uint8_t MakeStatus(LinkCode link, bool transmitting, Protocol protocol) {
  return static_cast<uint8_t>(static_cast<unsigned>(link) << 4 | (transmitting ? 8u : 0u) |
                              static_cast<unsigned>(protocol));
}
constexpr LinkCode StatusLink(uint8_t status) { return static_cast<LinkCode>(status >> 4 & 7); }
constexpr bool StatusTransmitting(uint8_t status) { return (status & 8) != 0; }
constexpr Protocol StatusProtocol(uint8_t status) { return static_cast<Protocol>(status & 7); }

// Stream bytes.
inline constexpr uint8_t kOwnText = 0x01, kReceivedText = 0x02, kDelayedText = 0x03;
inline constexpr uint8_t kStatusRequest = 0x1E, kChangeover = 0x19, kEndOfTransmission = 0x04;
inline constexpr uint8_t kXon = 0x11, kXoff = 0x13, kEsc = 0x1B;

// Timings of the model, in microseconds.
inline constexpr uint64_t kResetAnswerMinUs = 200'000;      // banner after "reset": 200-400 ms
inline constexpr uint64_t kResetAnswerMaxUs = 400'000;
inline constexpr uint64_t kPactorAnswerMinUs = 2'500'000;   // a known station answers a call
inline constexpr uint64_t kPactorAnswerMaxUs = 6'000'000;
inline constexpr uint64_t kAmtorAnswerMinUs = 1'500'000;
inline constexpr uint64_t kAmtorAnswerMaxUs = 4'000'000;
inline constexpr uint64_t kPactorCallTimeoutUs = 12'000'000;  // an unknown call gives up
inline constexpr uint64_t kAmtorCallTimeoutUs = 8'000'000;
inline constexpr uint64_t kPactorChangeoverUs = 1'250'000;  // one OVER, a PACTOR cycle
inline constexpr uint64_t kAmtorChangeoverUs = 900'000;
inline constexpr uint64_t kDisconnectUs = 1'500'000;        // "D" once the buffer is sent
inline constexpr uint64_t kStationThinkMinUs = 700'000;     // a station starts its over
inline constexpr uint64_t kStationThinkMaxUs = 2'000'000;
inline constexpr uint64_t kFecPreambleUs = 2'000'000;       // FEC phasing before the text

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

  // What a status request would report now.
  uint8_t Status() const;
  // Bytes waiting in the transmit buffer to go out over the air.
  size_t TxBufferFill() const;
  // Every byte the controller took from the program as text to send over the air or as the
  // text of a mailbox message, in order; and how many such bytes it had to drop because its
  // transmit buffer was full.
  const std::string& TextTaken() const;
  size_t TextLost() const;
  // The mailbox: how many messages it holds and the text of message n (from 1).
  size_t Messages() const;
  std::string MessageText(size_t n) const;
  // The controller sends XOFF when its transmit buffer holds XoffLevel bytes and XON when it
  // has drained to XonLevel.
  static size_t XoffLevel(const Options& options);
  static size_t XonLevel(const Options& options);
  // Microseconds one byte takes on the serial line (10 bits at the baud rate, rounded up).
  static uint64_t ByteTimeUs(uint32_t baud);

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace ptcsim
