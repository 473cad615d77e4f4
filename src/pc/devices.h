// The device models behind the I/O bus: the 8250 UART of one COM port and one 8259 interrupt
// controller. Used by pc itself (bus.cpp); the program reaches them only through inportb and
// outportb.
#pragma once

#include <cstdint>

#include "pc/host.h"

namespace pc {

// One 8250 (no FIFO). Registers as offsets from the base port: 0 RBR/THR (DLL with DLAB),
// 1 IER (DLM with DLAB), 2 IIR, 3 LCR, 4 MCR, 5 LSR, 6 MSR, 7 scratch.
//
// The receive buffer holds one byte; further bytes wait in the host line until the program has
// read it, so nothing is lost while interrupts are off. A byte written to THR goes to the host
// line at once and the transmitter reads empty again at once (the line paces the bytes). A UART
// whose host line is missing or not alive reads FFh on every register and ignores writes.
class Uart8250 {
 public:
  enum : uint8_t {
    kIerReceived = 0x01, kIerThre = 0x02, kIerLineStatus = 0x04, kIerModemStatus = 0x08,
    kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut1 = 0x04, kMcrOut2 = 0x08, kMcrLoop = 0x10,
    kLsrDataReady = 0x01, kLsrOverrun = 0x02, kLsrThre = 0x20, kLsrTemt = 0x40,
    kLcrDlab = 0x80,
  };

  void Reset(int com);  // power-on state; COM n's host line is pc's host().Line(n)
  bool Present();
  uint8_t Read(int reg);
  void Write(int reg, uint8_t value);
  // Moves the next waiting byte from the host line into a free receive buffer; true when it did.
  bool Fill() { return !(lsr_ & kLsrDataReady) && !(mcr_ & kMcrLoop) && FillFromLine(); }
  // Samples the modem status lines when a modem status interrupt is enabled.
  void PollModem() {
    if (ModemInterruptOn()) PollModemLines();
  }
  // The interrupt request output as it reaches the bus (gated by OUT2).
  bool IrqAsserted() { return OutputGatedOn() && RequestToLine(); }
  // What only a write to a register changes: OUT2 lets the request out (not in loopback), and a
  // modem status interrupt is enabled.
  bool OutputGatedOn() const { return (mcr_ & (kMcrOut2 | kMcrLoop)) == kMcrOut2; }
  bool ModemInterruptOn() const { return ier_ & kIerModemStatus; }

  uint8_t Iir() const;
  uint16_t Divisor() const { return static_cast<uint16_t>(dll_ | dlm_ << 8); }
  LineParams Params() const;

 private:
  SerialLine* Line();
  bool FillFromLine();
  void PollModemLines();
  bool RequestToLine();  // with OUT2 set and no loopback
  void SampleModem();
  void Reconfigure();
  void UpdateControl();

  int com_ = 0;
  uint8_t rbr_ = 0, ier_ = 0, lcr_ = 0x03, mcr_ = 0, lsr_ = kLsrThre | kLsrTemt, msr_ = 0,
          scratch_ = 0, dll_ = 12, dlm_ = 0;
  bool thre_pending_ = false;
  bool msr_known_ = false;
  bool params_sent_ = false;
  LineParams last_params_;
  bool control_sent_ = false;
  bool last_dtr_ = false, last_rts_ = false;
};

// One 8259 in the PC's set-up: edge-triggered requests, fully nested priorities with a settable
// lowest-priority line, non-specific and specific EOI, OCW3 reads of IRR and ISR.
class Pic8259 {
 public:
  void Reset(uint8_t vector_base, uint8_t mask);
  // The levels of the request lines, line n in bit n: a rising edge latches the request, a
  // falling one withdraws a request not yet acknowledged.
  void SetLines(uint8_t levels) {
    irr_ |= static_cast<uint8_t>(levels & ~lines_);  // a rising edge requests
    irr_ &= levels;                                   // a line gone low takes its request back
    lines_ = levels;
  }
  // The highest-priority unmasked request not blocked by an interrupt in service, or -1.
  int Pending() const;
  bool Output() const { return Pending() >= 0; }
  // Acknowledges request n: in service from now until an EOI. Returns its vector.
  uint8_t Acknowledge(int n);
  void Write(int port_offset, uint8_t value);  // offset 0: command port, 1: data (mask) port
  uint8_t Read(int port_offset);

  uint8_t Irr() const { return irr_; }
  uint8_t Isr() const { return isr_; }
  uint8_t Imr() const { return imr_; }
  int LowestPriority() const { return lowest_; }

 private:
  void EndOfInterrupt(int n);  // n < 0: the highest-priority in-service one

  uint8_t irr_ = 0, isr_ = 0, imr_ = 0, lines_ = 0;
  uint8_t vector_base_ = 0;
  int lowest_ = 7;
  bool read_isr_ = false;
  int init_step_ = 0;  // 0: operating; 2, 3, 4: waiting for ICW2, ICW3, ICW4
  bool need_icw3_ = false, need_icw4_ = false;
};

}  // namespace pc
