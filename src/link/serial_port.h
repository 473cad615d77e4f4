// The serial port driver: an 8250 UART programmed through its registers, its receive
// interrupt hooked through the 8259 interrupt controllers, a 4096-byte receive ring and
// XON/XOFF flow control.
#pragma once

#include <cstdint>

namespace pc {
class GlobalState;
}

namespace koba {

constexpr uint8_t XON = 0x11;
constexpr uint8_t XOFF = 0x13;
constexpr uint16_t ReceiveRingSize = 4096;
constexpr uint16_t ReceiveHighWater = 4080;
// Bytes kept for the controller while it holds our sending with XOFF.
constexpr uint16_t TransmitQueueSize = 256;

struct ReceiveRingType {
  uint8_t data[ReceiveRingSize + 1];  // positions 1..4096
  uint16_t head = 1;                  // where the next received byte goes
  uint16_t tail = 1;                  // the next byte to be read
  volatile uint16_t count = 0;        // bytes waiting
};
extern ReceiveRingType ReceiveRing;

struct HandshakeFlags {
  bool hardware = false;  // 'H'
  bool xonxoff = false;   // 'S'
};
extern HandshakeFlags Handshake;
extern bool XoffSent;

void SetPort(uint8_t n, uint16_t base, uint8_t irq);
bool PortPresent(uint8_t n);
void OpenPort(uint8_t n, uint16_t baud, uint8_t bits, char parity, uint8_t stop, char handshake);
void ClosePort();
bool PortIsOpen();
void DrainUart();
void PlainHandler();
void FlowHandler();
uint8_t GetByte();
// Sends b, or, while the controller has stopped our sending or earlier bytes still wait, keeps
// it in the transmit queue, behind them. False only when the queue is full: b is not taken
// then. A byte that was taken must not be offered again.
bool PutByte(uint8_t b);
// Sends the oldest byte of the transmit queue into b, when sending is allowed and one waits;
// false otherwise. The caller paces the queue byte by byte with it, so that an XOFF between two
// bytes stops the rest at once.
bool SendQueuedByte(uint8_t& b);
// Bytes wait in the transmit queue and may go out now.
bool QueuedToSend();
// How many more bytes PutByte can take now.
uint16_t TransmitRoom();
uint16_t InputCount();
// Whether the receive ring takes all the line can bring in `ms` without XOFF or XON falling
// due: bytes that come in a wait that takes them only at its end are then taken as they would
// have been on arrival.
bool RingHasRoomFor(unsigned ms);
// The byte i places after the next one GetByte takes (0: that one), or -1 when fewer wait.
int PeekByte(uint16_t i);
void ClearInput();
bool TransmitAllowed();

// Every global of this part, for keeping its state and putting it back.
void SerialPortGlobals(pc::GlobalState& each);

}  // namespace koba
