/*
 * Register-level models of a serial port chip and an interrupt controller. The UART turns register
 * writes into calls on the host's serial line and latches received bytes, modem changes and the
 * transmitter interrupt, from which Iir works out the request. The controller latches edges given
 * to SetLines; Pending picks a request, Acknowledge moves it into service, and an end-of-interrupt
 * command frees its priority again.
 */
#include "pc/devices.h"

#include "pc/internal.h"

namespace pc {

// --- Uart8250

void Uart8250::Reset(int com) {
  *this = Uart8250();
  // Set after the assignment, which puts com_ back to 0. The assignment also clears the sent
  // flags, so the next Reconfigure and UpdateControl tell the host line afresh.
  com_ = com;
}

SerialLine* Uart8250::Line() {
  Host* h = internal::AttachedHost();
  return h ? h->Line(com_) : nullptr;
}

bool Uart8250::Present() {
  SerialLine* line = Line();
  return line && line->Alive();
}

LineParams Uart8250::Params() const {
  LineParams p;
  uint16_t divisor = Divisor();
  // Example: divisor 12 gives 9600 baud, and an LCR of 1Bh gives 8 data bits, 1 stop bit and even
  // parity. Divisor 0 is reported as 0 baud, as it cannot be divided by.
  p.baud = divisor ? 115200u / divisor : 0;
  p.data_bits = static_cast<uint8_t>((lcr_ & 0x03) + 5);
  p.stop_bits = (lcr_ & 0x04) ? 2 : 1;
  if (!(lcr_ & 0x08)) {
    p.parity = 'N';
  } else {
    bool even = lcr_ & 0x10, stick = lcr_ & 0x20;
    p.parity = stick ? (even ? 'S' : 'M') : (even ? 'E' : 'O');
  }
  return p;
}

uint8_t Uart8250::Iir() const {
  // The order of the tests is the interrupt priority. Bit 0 clear means that a request is pending,
  // which is why 01h stands for none.
  if ((ier_ & kIerLineStatus) && (lsr_ & 0x1E)) return 0x06;
  if ((ier_ & kIerReceived) && (lsr_ & kLsrDataReady)) return 0x04;
  if ((ier_ & kIerThre) && thre_pending_) return 0x02;
  if ((ier_ & kIerModemStatus) && (msr_ & 0x0F)) return 0x00;
  return 0x01;
}

bool Uart8250::RequestToLine() {
  // The register state first: the bus asks after every port access, the host only when a
  // cause is there.
  return Iir() != 0x01 && Present();
}

uint8_t Uart8250::Read(int reg) {
  if (!Present()) return 0xFF;
  const bool dlab = lcr_ & kLcrDlab;
  switch (reg) {
    case 0:
      if (dlab) return dll_;
      lsr_ &= static_cast<uint8_t>(~kLsrDataReady);
      return rbr_;
    case 1:
      return dlab ? dlm_ : ier_;
    case 2: {
      uint8_t iir = Iir();
      // Reading IIR withdraws the transmitter request only when that is the cause reported; behind
      // a higher one it stays for a later read.
      if (iir == 0x02) thre_pending_ = false;
      return iir;
    }
    case 3:
      return lcr_;
    case 4:
      return mcr_;
    case 5: {
      uint8_t lsr = lsr_;
      lsr_ &= static_cast<uint8_t>(~kLsrOverrun);
      return lsr;
    }
    case 6: {
      SampleModem();
      uint8_t msr = msr_;
      msr_ &= 0xF0;
      return msr;
    }
    default:
      return scratch_;
  }
}

void Uart8250::Write(int reg, uint8_t value) {
  if (!Present()) return;
  const bool dlab = lcr_ & kLcrDlab;
  switch (reg) {
    case 0:
      if (dlab) {
        dll_ = value;
        Reconfigure();
        return;
      }
      if (mcr_ & kMcrLoop) {
        if (lsr_ & kLsrDataReady) lsr_ |= kLsrOverrun;
        rbr_ = value;
        lsr_ |= kLsrDataReady;
      } else {
        Line()->Transmit(value);
      }
      // Taken at once: the holding register is empty again.
      thre_pending_ = (ier_ & kIerThre) != 0;
      return;
    case 1:
      if (dlab) {
        dlm_ = value;
        Reconfigure();
        return;
      }
      // Writing the transmitter interrupt enable while the holding register is empty (it
      // always is) raises that interrupt.
      thre_pending_ = (value & kIerThre) != 0;
      ier_ = value & 0x0F;
      return;
    case 2:  // FIFO control: an 8250 has none
      return;
    case 3:
      lcr_ = value;
      Reconfigure();
      return;
    case 4:
      mcr_ = value & 0x1F;
      UpdateControl();
      return;
    case 5:
    case 6:
      return;
    default:
      scratch_ = value;
      return;
  }
}

void Uart8250::Reconfigure() {
  LineParams p = Params();
  // Params leaves DLAB out, so opening and closing the divisor latch sends nothing. params_sent_
  // lets the first call through even when the settings equal the defaults. Line() can be null, so
  // callers check Present first.
  if (params_sent_ && p == last_params_) return;
  params_sent_ = true;
  last_params_ = p;
  Line()->Configure(p);
}

void Uart8250::UpdateControl() {
  // In loopback the outputs to the line are held inactive.
  bool loop = mcr_ & kMcrLoop;
  bool dtr = !loop && (mcr_ & kMcrDtr), rts = !loop && (mcr_ & kMcrRts);
  if (control_sent_ && dtr == last_dtr_ && rts == last_rts_) return;
  control_sent_ = true;
  last_dtr_ = dtr;
  last_rts_ = rts;
  Line()->SetControl(dtr, rts);
}

void Uart8250::SampleModem() {
  uint8_t now;
  if (mcr_ & kMcrLoop) {
    now = static_cast<uint8_t>(((mcr_ & kMcrRts) ? kCts : 0) | ((mcr_ & kMcrDtr) ? kDsr : 0) |
                               ((mcr_ & kMcrOut1) ? kRi : 0) | ((mcr_ & kMcrOut2) ? kDcd : 0));
  } else {
    now = Line()->ModemStatus() & 0xF0;
  }
  // The first sample is only a baseline; otherwise lines already high at the start would count as
  // changes.
  if (!msr_known_) {
    msr_known_ = true;
    msr_ = now;
    return;
  }
  uint8_t old = msr_ & 0xF0, changed = old ^ now;
  // Deltas add up until a read of MSR clears them, so a line sampled high and then low again still
  // leaves its trace.
  uint8_t delta = msr_ & 0x0F;
  if (changed & kCts) delta |= 0x01;
  if (changed & kDsr) delta |= 0x02;
  if ((old & kRi) && !(now & kRi)) delta |= 0x04;  // trailing edge of ring
  if (changed & kDcd) delta |= 0x08;
  msr_ = now | delta;
}

void Uart8250::PollModemLines() {
  if (Present()) SampleModem();
}

bool Uart8250::FillFromLine() {
  SerialLine* line = Line();
  if (!line || !line->Alive()) return false;
  std::optional<uint8_t> byte = line->Receive();
  if (!byte) return false;
  rbr_ = *byte;
  lsr_ |= kLsrDataReady;
  return true;
}

// --- Pic8259

void Pic8259::Reset(uint8_t vector_base, uint8_t mask) {
  *this = Pic8259();
  vector_base_ = vector_base;
  imr_ = mask;
}

int Pic8259::Pending() const {
  const unsigned requested = irr_ & ~imr_ & 0xFFu;
  if (requested == 0) return -1;  // nothing requested: what is in service does not matter
  // The lines from the highest priority (the one after the lowest) down, as bits 0 to 7: the
  // first that is requested or in service decides.
  const unsigned first = static_cast<unsigned>(lowest_ + 1) % 8;
  const unsigned either = requested | isr_;
  const unsigned ordered = ((either >> first) | (either << (8 - first))) & 0xFFu;
  const int n = static_cast<int>((first + static_cast<unsigned>(__builtin_ctz(ordered))) % 8);
  return (isr_ & (1u << n)) ? -1 : n;
}

uint8_t Pic8259::Acknowledge(int n) {
  uint8_t bit = static_cast<uint8_t>(1u << n);
  // With the latch cleared, a line that stays high must fall and rise before it requests again.
  irr_ &= static_cast<uint8_t>(~bit);
  isr_ |= bit;
  return static_cast<uint8_t>(vector_base_ + n);
}

void Pic8259::EndOfInterrupt(int n) {
  if (n >= 0) {
    isr_ &= static_cast<uint8_t>(~(1u << n));
    return;
  }
  for (int k = 1; k <= 8; ++k) {
    int i = (lowest_ + k) % 8;
    if (isr_ & (1u << i)) {
      isr_ &= static_cast<uint8_t>(~(1u << i));
      return;
    }
  }
}

void Pic8259::Write(int port_offset, uint8_t value) {
  if (port_offset == 1) {
    switch (init_step_) {
      case 2:
        vector_base_ = value & 0xF8;
        init_step_ = need_icw3_ ? 3 : need_icw4_ ? 4 : 0;
        return;
      case 3:
        init_step_ = need_icw4_ ? 4 : 0;
        return;
      case 4:
        init_step_ = 0;
        return;
      default:
        imr_ = value;
        return;
    }
  }
  if (value & 0x10) {  // ICW1: start of initialisation
    need_icw4_ = value & 0x01;
    need_icw3_ = !(value & 0x02);
    init_step_ = 2;
    // No line is masked until the next mask write. lines_ is kept, so a line already high needs a
    // new edge to request.
    imr_ = irr_ = isr_ = 0;
    lowest_ = 7;
    read_isr_ = false;
    return;
  }
  if (value & 0x08) {  // OCW3
    if (value & 0x02) read_isr_ = value & 0x01;
    return;
  }
  // OCW2
  int level = value & 0x07;
  switch (value >> 5) {
    case 1:  // non-specific EOI
      EndOfInterrupt(-1);
      return;
    case 3:  // specific EOI
      EndOfInterrupt(level);
      return;
    case 5: {  // rotate on non-specific EOI
      // EndOfInterrupt(-1) would not tell which line it ended, and that line has to become the
      // lowest. With nothing in service the priorities stay as they are.
      for (int k = 1; k <= 8; ++k) {
        int i = (lowest_ + k) % 8;
        if (isr_ & (1u << i)) {
          isr_ &= static_cast<uint8_t>(~(1u << i));
          lowest_ = i;
          return;
        }
      }
      return;
    }
    case 6:  // set priority: `level` becomes the lowest
      lowest_ = level;
      return;
    case 7:  // rotate on specific EOI
      EndOfInterrupt(level);
      lowest_ = level;
      return;
    default:
      return;
  }
}

uint8_t Pic8259::Read(int port_offset) {
  if (port_offset == 1) return imr_;
  return read_isr_ ? isr_ : irr_;
}

}  // namespace pc
