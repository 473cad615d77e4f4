// I/O ports, interrupt vectors and the interrupt flag, with the device models behind them:
// an 8250 UART at each wired COM base and a master/slave 8259 PIC pair (20h/21h, A0h/A1h).
//
// At power-on the master's mask is B8h (IRQ 0, 1, 2 and 6 open), the slave's 9Eh (IRQ 8, 13
// and 14 open), the priority order 0-7, the interrupt flag set, and every vector points to the
// BIOS's handler for unexpected interrupts (it only acknowledges them). Master vectors start at
// 08h, slave vectors at 70h; a UART wired to IRQ 2 comes in at IRQ 9, as on an AT.
// A UART's request reaches the CPU only with MCR OUT2 set, its IRQ unmasked (a slave IRQ also
// needs master bit 2), no interrupt of equal or higher priority in service, and the interrupt
// flag set. Requests are edge-triggered: a handler that leaves the byte unread gets no second
// interrupt for it. Interrupts are dispatched only at safe points (pc::Service).
#pragma once

#include <cstdint>
#include <string>

namespace pc {

using InterruptHandler = void (*)();

uint8_t inportb(uint16_t port);  // safe point; an unclaimed port reads FFh
void outportb(uint16_t port, uint8_t value);
InterruptHandler getvect(uint8_t vector);
void setvect(uint8_t vector, InterruptHandler handler);
void disable();  // CLI
void enable();   // STI (safe point outside a handler)
bool InterruptsEnabled();

// What the host knows of the device behind COM n (1-4), beyond what its UART shows: a device
// that went away (a USB adapter pulled) reads as a UART that is not present until it is back,
// and each device that comes back has a new session number.
struct ComDevice {
  bool present = false;
  uint32_t session = 0;
  std::string fault;  // why it is not present
};
ComDevice ComDeviceState(int com);

}  // namespace pc
