// What sits at the far end of a virtual serial line on the test host: a scripted peer, or the
// controller stand-in. The line calls the peer; all times are virtual microseconds.
#pragma once

#include <cstdint>
#include <limits>

namespace testhost {

class PeerLink {
 public:
  virtual ~PeerLink() = default;
  // Puts a byte on the wire towards the program at the current virtual time; the line queues
  // it and delivers it one byte time (10 bits at the peer's baud rate) after the previous one.
  virtual void Send(uint8_t byte) = 0;
  // Bytes the peer has sent that have not yet reached the program's UART.
  virtual size_t InFlight() const = 0;
};

class SerialPeer {
 public:
  static constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
  virtual ~SerialPeer() = default;
  // A byte from the program reaches the peer (after its byte time on the wire).
  virtual void Receive(uint8_t byte, uint64_t now_us, PeerLink& link) = 0;
  // Lets the peer act up to now_us (answer, time out, send its next byte).
  virtual void Advance(uint64_t now_us, PeerLink& link) = 0;
  // The next virtual time at which Advance has something to do, or kNever.
  virtual uint64_t NextEventUs() const = 0;
  // The serial rate the peer speaks, for pacing: bytes take 10 bits each.
  virtual uint32_t Baud() const { return 9600; }
};

}  // namespace testhost
