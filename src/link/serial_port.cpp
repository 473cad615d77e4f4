// The serial port driver: one 8250 UART programmed through its registers, its receive
// interrupt hooked through the 8259 interrupt controllers, a 4096-byte receive ring filled by
// the interrupt handler, XON/XOFF flow control in both directions, and a transmit queue for
// the bytes the controller does not let us send yet.
#include "link/serial_port.h"

#include "config/settings.h"
#include "pc/bus.h"
#include "pc/clock.h"
#include "pc/state.h"

namespace koba {

ReceiveRingType ReceiveRing;
HandshakeFlags Handshake;
bool XoffSent = false;

namespace {

// UART registers, as offsets from the base port.
constexpr uint16_t kData = 0;         // receive buffer / transmit holding; divisor low with DLAB
constexpr uint16_t kIntEnable = 1;    // divisor high with DLAB
constexpr uint16_t kIntIdent = 2;
constexpr uint16_t kLineControl = 3;
constexpr uint16_t kModemControl = 4;
constexpr uint16_t kLineStatus = 5;
constexpr uint16_t kModemStatus = 6;

constexpr uint8_t kDlab = 0x80;
constexpr uint8_t kStatusReply = 0x1E;
constexpr uint8_t kTransmitterEmpty = 0x20;

// The interrupt controllers.
constexpr uint16_t kMasterCommand = 0x20, kMasterMask = 0x21;
constexpr uint16_t kSlaveCommand = 0xA0, kSlaveMask = 0xA1;
constexpr uint8_t kEndOfInterrupt = 0x20;
constexpr uint8_t kSerialFirst = 0xC1;   // IRQ 1 lowest: IRQ 2 (8-15), 3, 4, ... 7, 0, 1
constexpr uint8_t kUsualOrder = 0xC7;    // IRQ 7 lowest: 0 to 7
constexpr uint8_t kCascadeMask = 0xFB;   // IRQ 2 of the master, where the slave is wired

uint16_t BasePort[5] = {0, 0x3F8, 0x2F8, 0x3E8, 0x2E8};  // COM 1-4 at index 1-4
uint8_t IrqLine[5] = {0, 4, 3, 4, 3};
constexpr uint8_t kStopBitBits[3] = {0, 0x00, 0x04};   // for 1 and 2 stop bits
// The ring's XOFFs on the wire: a byte's time on the line at the port's settings, and when the
// XOFFs sent so far have gone out.
uint32_t ByteUs = 1042;
uint64_t XoffWireFreeUs = 0;
// How many byte times of XOFFs may be owed at once: the bytes of a few short waits that the
// host slept through, taken together.
constexpr unsigned kXoffCatchUp = 16;

// The open port.
bool StatusByteNext = false;  // the handler has just stored a status reply's 1Eh
uint8_t PortInUse = 0;  // 0 until a port has been opened
bool TransmitFlag = true;
uint8_t Controllers = 1;
bool Open = false;

// Bytes given to PutByte while the controller has stopped our sending, oldest first.
struct TransmitQueueType {
  uint8_t data[TransmitQueueSize];
  uint16_t first = 0;
  uint16_t count = 0;
} TransmitQueue;

// What OpenPort found, to be put back by ClosePort.
uint8_t KeptDivisorLow = 0, KeptDivisorHigh = 0;
uint8_t KeptLineControl = 0, KeptModemControl = 0, KeptIntEnable = 0;
uint8_t KeptMasterMask = 0, KeptSlaveMask = 0;
pc::InterruptHandler KeptVector = nullptr;

uint16_t Base() { return BasePort[PortInUse]; }
uint8_t Irq() { return IrqLine[PortInUse]; }
uint8_t VectorOf(uint8_t irq) { return irq < 8 ? 0x08 + irq : 0x70 + (irq - 8); }
uint8_t MaskBit(uint8_t irq) { return static_cast<uint8_t>(1u << (irq % 8)); }

void EndOfInterrupt() {
  pc::outportb(kMasterCommand, kEndOfInterrupt);
  if (Controllers == 2) pc::outportb(kSlaveCommand, kEndOfInterrupt);
}

uint16_t NextPosition(uint16_t pos) { return pos == ReceiveRingSize ? 1 : pos + 1; }

// Whether the receive interrupt is off because the ring is full.
bool ReceiveHeld = false;

// Stores one received byte at the head. A full ring keeps its unread bytes and takes no byte
// more: the receive interrupt goes off, and what comes meanwhile waits in the UART and the host
// (a device's buffer holds what the controller sent before it could hear the XOFF, and a stall
// of ours lets it fill) until a read makes room. Nothing is lost.
void StoreByte(uint8_t b) {
  if (ReceiveRing.count >= ReceiveRingSize) return;
  ReceiveRing.data[ReceiveRing.head] = b;
  ReceiveRing.head = NextPosition(ReceiveRing.head);
  ReceiveRing.count = ReceiveRing.count + 1;
  if (ReceiveRing.count >= ReceiveRingSize && PortInUse != 0) {
    pc::outportb(Base() + kIntEnable, 0);
    ReceiveHeld = true;
  }
}

// The receive interrupt back on once the ring has room: a byte that waits in the UART raises it
// as soon as interrupts are let in.
void ReleaseReceive() {
  if (!ReceiveHeld) return;
  ReceiveHeld = false;
  if (PortInUse != 0) pc::outportb(Base() + kIntEnable, 0x01);
}

// Waits until the transmitter holding register is free and writes b. No time limit: the UART
// takes the byte as soon as its holding register is free, and an absent UART reads FFh,
// whose transmitter-empty bit is set.
void WriteWhenFree(uint8_t b) {
  if (PortInUse == 0) return;
  const uint16_t base = Base();
  while ((pc::inportb(base + kLineStatus) & kTransmitterEmpty) == 0) {
  }
  pc::outportb(base + kData, b);
}

void ClearTransmitQueue() {
  TransmitQueue.first = 0;
  TransmitQueue.count = 0;
}

// The driver's range; anything else is refused by OpenPort, so that no divisor or line
// control value that does not fit is ever programmed.
bool InDriverRange(uint8_t n, uint16_t baud, uint8_t bits, uint8_t stop) {
  return n >= 1 && n <= 4 && baud >= 2 && bits >= 5 && bits <= 8 && (stop == 1 || stop == 2);
}

char Capital(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

void SetPort(uint8_t n, uint16_t base, uint8_t irq) {
  if (n < 1 || n > 4) return;
  BasePort[n] = base;
  IrqLine[n] = irq & 0x0F;
}

bool PortPresent(uint8_t n) {
  if (n < 1 || n > 4) return false;
  uint16_t base = BasePort[n];
  uint8_t status = pc::inportb(base + kLineStatus);
  if ((status & 0x60) != 0x60 || status == 0xFF) return false;
  return pc::inportb(base + kIntIdent) <= 7;
}

void OpenPort(uint8_t n, uint16_t baud, uint8_t bits, char parity, uint8_t stop, char handshake) {
  if (Open) return;
  if (!InDriverRange(n, baud, bits, stop)) return;

  PortInUse = n;
  parity = Capital(parity);
  handshake = Capital(handshake);
  ReceiveRing.head = 1;
  ReceiveRing.tail = 1;
  ReceiveRing.count = 0;
  TransmitFlag = true;
  XoffSent = false;
  ReceiveHeld = false;
  ClearTransmitQueue();

  Controllers = Irq() < 8 ? 1 : 2;

  if (handshake != 'K' && handshake != 'H' && handshake != 'S') handshake = 'K';
  Handshake.hardware = handshake == 'H';
  Handshake.xonxoff = handshake == 'S';

  const uint16_t base = Base();
  KeptLineControl = pc::inportb(base + kLineControl);
  KeptModemControl = pc::inportb(base + kModemControl);
  KeptIntEnable = pc::inportb(base + kIntEnable);
  pc::outportb(base + kLineControl, KeptLineControl | kDlab);
  KeptDivisorLow = pc::inportb(base + kData);
  KeptDivisorHigh = pc::inportb(base + kIntEnable);
  pc::outportb(base + kLineControl, KeptLineControl);

  pc::disable();
  const uint8_t vector = VectorOf(Irq());
  const pc::InterruptHandler handler = handshake == 'K' ? PlainHandler : FlowHandler;
  KeptVector = pc::getvect(vector);
  KeptMasterMask = pc::inportb(kMasterMask);
  if (Controllers == 1) {
    pc::setvect(vector, handler);
    pc::outportb(kMasterMask, KeptMasterMask & ~MaskBit(Irq()));
  } else {
    KeptSlaveMask = pc::inportb(kSlaveMask);
    pc::setvect(vector, handler);
    pc::outportb(kSlaveMask, KeptSlaveMask & ~MaskBit(Irq()));
    pc::outportb(kMasterMask, KeptMasterMask & kCascadeMask);
  }
  pc::outportb(kMasterCommand, kSerialFirst);
  pc::enable();

  const uint16_t divisor = static_cast<uint16_t>((115200u + baud / 2) / baud);
  uint8_t line_control = static_cast<uint8_t>((bits - 5) + kStopBitBits[stop]);
  if (parity == 'U') line_control += 0x08;
  else if (parity == 'G') line_control += 0x18;
  // A start bit, the data bits, the parity bit if any and the stop bits.
  const unsigned frame_bits = 1u + bits + ((line_control & 0x08) ? 1u : 0u) + stop;
  ByteUs = (1'000'000u * frame_bits + baud - 1) / baud;

  DrainUart();

  pc::outportb(base + kLineControl, line_control | kDlab);
  pc::outportb(base + kData, divisor & 0xFF);
  pc::outportb(base + kIntEnable, divisor >> 8);
  pc::outportb(base + kLineControl, line_control);
  pc::outportb(base + kIntEnable, 0x01);     // received-data interrupt only
  pc::outportb(base + kModemControl, 0x0B);  // DTR, RTS, OUT2 (lets the interrupt through)
  Open = true;
  StatusByteNext = false;
}

void ClosePort() {
  if (!Open) return;
  const uint16_t base = Base();
  ReceiveHeld = false;
  pc::outportb(base + kIntEnable, 0);
  pc::outportb(base + kModemControl, 0);
  DrainUart();

  pc::disable();
  if (Controllers == 2) pc::outportb(kSlaveMask, KeptSlaveMask);
  pc::outportb(kMasterMask, KeptMasterMask);
  pc::setvect(VectorOf(Irq()), KeptVector);
  pc::outportb(kMasterCommand, kUsualOrder);
  Handshake.hardware = false;
  Handshake.xonxoff = false;
  ClearTransmitQueue();  // nobody is there to take it any more
  pc::outportb(base + kLineControl, KeptLineControl | kDlab);
  pc::outportb(base + kData, KeptDivisorLow);
  pc::outportb(base + kIntEnable, KeptDivisorHigh);
  pc::outportb(base + kLineControl, KeptLineControl);
  pc::outportb(base + kIntEnable, KeptIntEnable);
  pc::enable();

  DrainUart();
  pc::outportb(base + kModemControl, KeptModemControl);
  Open = false;
}

bool PortIsOpen() { return Open; }

void DrainUart() {
  if (PortInUse == 0 || !PortPresent(PortInUse)) return;
  const uint16_t base = Base();
  for (int i = 0; i < 10; ++i) {
    if (pc::inportb(base + kLineStatus) == 0x60) break;
    pc::inportb(base + kData);
  }
  const uint8_t int_enable = pc::inportb(base + kIntEnable);
  pc::outportb(base + kIntEnable, 0);
  for (int pass = 0; pass < 10; ++pass) {
    if (pc::inportb(base + kIntIdent) == 0x01) break;  // nothing pending
    if ((pc::inportb(base + kIntIdent) & 0x06) == 0x06) {
      pc::inportb(base + kLineStatus);
      EndOfInterrupt();
    }
    if (pc::inportb(base + kIntIdent) & 0x04) {
      pc::inportb(base + kData);
      EndOfInterrupt();
    }
    if (pc::inportb(base + kIntIdent) == 0x00) {
      pc::inportb(base + kModemStatus);
      EndOfInterrupt();
    }
  }
  pc::outportb(base + kIntEnable, int_enable);
}

void PlainHandler() {
  pc::disable();
  StoreByte(pc::inportb(Base() + kData));
  EndOfInterrupt();
  pc::enable();
}

void FlowHandler() {
  pc::disable();
  const uint8_t b = pc::inportb(Base() + kData);
  // The byte after a status reply's 1Eh is the status byte, whatever its value: in an AMTOR
  // link, receiving, REQU and IDLE report as 11h and 13h, which are no XON and XOFF there.
  const bool status_byte = StatusByteNext;
  StatusByteNext = !status_byte && b == kStatusReply;
  if (Handshake.xonxoff && !status_byte && (b == XOFF || b == XON)) {
    // Flow control bytes are never stored. At XON the transmit queue is not sent from here:
    // its bytes go out paced, one by one, as the program sends them (SendQueuedByte).
    TransmitFlag = b == XON;
  } else {
    StoreByte(b);
    if (ReceiveRing.count >= ReceiveHighWater) {
      // Our own flow control goes out even while the controller has stopped us: a dropped
      // XOFF would let the ring overrun. It is asked again at every further byte, as a
      // controller that sends on may not have heard. But bytes that waited in the host (sent
      // before the controller could hear us) come in at once: an XOFF for each would pile up
      // on the wire, with the XON (and the operator's text) behind them for as long as they
      // take to send. So the XOFFs go at most at the line's rate, one a byte time: bytes that
      // come at that rate each have theirs, also when a few of them are taken at once.
      const uint64_t now = pc::Micros();
      if (!XoffSent) {
        XoffWireFreeUs = now;
      } else {
        const uint64_t catch_up = uint64_t{kXoffCatchUp} * ByteUs;
        if (now > catch_up && XoffWireFreeUs < now - catch_up) XoffWireFreeUs = now - catch_up;
      }
      if (Handshake.xonxoff && XoffWireFreeUs <= now) {
        WriteWhenFree(XOFF);
        XoffWireFreeUs += ByteUs;
      }
      XoffSent = true;
    }
  }
  EndOfInterrupt();
  pc::enable();
}

uint8_t GetByte() {
  pc::disable();
  uint8_t b = 0;
  if (ReceiveRing.count > 0) {
    b = ReceiveRing.data[ReceiveRing.tail];
    ReceiveRing.tail = NextPosition(ReceiveRing.tail);
    ReceiveRing.count = ReceiveRing.count - 1;
    ReleaseReceive();
  }
  if (XoffSent && ReceiveRing.count == 0) {
    // A dropped XON would leave the controller stopped for good.
    if (Handshake.xonxoff) WriteWhenFree(XON);
    XoffSent = false;
  }
  pc::enable();
  return b;
}

bool PutByte(uint8_t b) {
  // Held off while the queue is looked at and filled, without letting interrupts in early
  // when the caller has them disabled.
  const bool was_enabled = pc::InterruptsEnabled();
  pc::disable();
  bool taken = true;
  if (TransmitFlag && TransmitQueue.count == 0) {
    WriteWhenFree(b);
  } else if (TransmitQueue.count < TransmitQueueSize) {
    TransmitQueue.data[(TransmitQueue.first + TransmitQueue.count) % TransmitQueueSize] = b;
    TransmitQueue.count = TransmitQueue.count + 1;
  } else {
    taken = false;
  }
  if (was_enabled) pc::enable();
  return taken;
}

bool SendQueuedByte(uint8_t& b) {
  const bool was_enabled = pc::InterruptsEnabled();
  pc::disable();
  const bool sent = TransmitFlag && TransmitQueue.count > 0;
  if (sent) {
    b = TransmitQueue.data[TransmitQueue.first];
    TransmitQueue.first = static_cast<uint16_t>((TransmitQueue.first + 1) % TransmitQueueSize);
    TransmitQueue.count = TransmitQueue.count - 1;
    WriteWhenFree(b);
  }
  if (was_enabled) pc::enable();
  return sent;
}

bool QueuedToSend() { return TransmitFlag && TransmitQueue.count > 0; }

uint16_t TransmitRoom() { return static_cast<uint16_t>(TransmitQueueSize - TransmitQueue.count); }

uint16_t InputCount() { return ReceiveRing.count; }

bool RingHasRoomFor(unsigned ms) {
  const uint32_t bytes = uint32_t{ms} * Settings.BaudRate / 10000 + 1;  // ten bits a byte
  return !XoffSent && InputCount() + bytes < ReceiveHighWater;
}

int PeekByte(uint16_t i) {
  if (i >= ReceiveRing.count) return -1;
  uint16_t at = ReceiveRing.tail;
  for (uint16_t k = 0; k < i; ++k) at = NextPosition(at);
  return ReceiveRing.data[at];
}

void ClearInput() {
  // Holds the receive interrupt off without letting interrupts in early when the caller has
  // them disabled (the command channel's flush relies on that).
  const bool was_enabled = pc::InterruptsEnabled();
  pc::disable();
  ReceiveRing.head = 1;
  ReceiveRing.tail = 1;
  ReceiveRing.count = 0;
  ReleaseReceive();
  if (was_enabled) pc::enable();
}

bool TransmitAllowed() {
  if (Handshake.hardware && PortInUse != 0)
    TransmitFlag = (pc::inportb(Base() + kModemStatus) & 0x30) == 0x30;
  return TransmitFlag;
}

void SerialPortGlobals(pc::GlobalState& each) {
  each(ReceiveRing);
  each(Handshake);
  each(XoffSent);
  each(ReceiveHeld);
  each(ByteUs);
  each(XoffWireFreeUs);
  each(BasePort);
  each(IrqLine);
  each(StatusByteNext);
  each(PortInUse);
  each(TransmitFlag);
  each(Controllers);
  each(Open);
  each(TransmitQueue);
  each(KeptDivisorLow);
  each(KeptDivisorHigh);
  each(KeptLineControl);
  each(KeptModemControl);
  each(KeptIntEnable);
  each(KeptMasterMask);
  each(KeptSlaveMask);
  each(KeptVector);
}

}  // namespace koba
