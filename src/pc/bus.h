// I/O ports, interrupt vectors and the interrupt flag, with the device models behind them:
// an 8250 UART at each wired COM base and a master/slave 8259 PIC pair (20h/21h, A0h/A1h).
#pragma once

#include <cstdint>

namespace pc {

using InterruptHandler = void (*)();

uint8_t inportb(uint16_t port);  // safe point; an unclaimed port reads FFh
void outportb(uint16_t port, uint8_t value);
InterruptHandler getvect(uint8_t vector);
void setvect(uint8_t vector, InterruptHandler handler);
void disable();  // CLI
void enable();   // STI (safe point outside a handler)
bool InterruptsEnabled();

}  // namespace pc
