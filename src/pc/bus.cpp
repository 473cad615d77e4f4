#include "pc/bus.h"

#include "pc/devices.h"
#include "pc/internal.h"

namespace pc {
namespace {

Uart8250 g_uarts[4];
Pic8259 g_master, g_slave;
InterruptHandler g_vectors[256];
bool g_interrupt_flag = true;
bool g_in_handler = false;
uint64_t g_bytes_received = 0;
uint8_t g_crt_status = 0;
// The UARTs' request outputs as last found (UART i in bit i), and the request lines they make
// (IRQ n in bit n). A UART's output changes only when it is accessed or served: an access
// recomputes that UART's, a service every UART's. A PIC access changes only what the PICs make
// of the lines; every change of the PICs is followed by ApplyLines.
unsigned g_uart_outputs = 0;
unsigned g_uart_levels = 0;
// The PICs have seen g_uart_levels (false from power-on to the first ApplyLines).
bool g_levels_applied = false;
// The UARTs whose request output OUT2 lets out, and those with a modem status interrupt
// enabled (UART i in bit i), as their last register write left them.
unsigned g_uarts_gated = 0;
unsigned g_uarts_modem = 0;
// Each UART's base port and request line (IRQ n in bit n) as the machine is wired.
uint16_t g_uart_bases[4] = {};
unsigned g_uart_irq_bits[4] = {};
// The devices were served last with nothing requested, and since then no port has been
// touched, no vector set and no time let pass: nothing can be pending. The next STI then finds
// nothing to deliver without serving them again (a byte or key that reached the host meanwhile
// comes in at the next safe point, as if it had arrived a moment later).
bool g_bus_quiet = false;
// The devices were served last with nothing requested, and since then no port has been
// touched, no vector set and no time let pass. Unlike g_bus_quiet this lasts through CLI/STI:
// until a line has something for its UART, serving the devices again changes nothing.
bool g_bus_settled = false;

// Initial masks as a PC BIOS leaves them: master IRQ 0 (timer), 1 (keyboard), 2 (cascade) and
// 6 (diskette) open; slave IRQ 8 (clock), 13 (coprocessor) and 14 (disk) open.
constexpr uint8_t kMasterMask = 0xB8, kSlaveMask = 0x9E;
constexpr uint8_t kMasterBase = 0x08, kSlaveBase = 0x70;
constexpr int kMaxDispatchesPerService = 1 << 16;

// What every vector points to at power-on: the BIOS's handler for an unexpected interrupt.
void BiosDefaultHandler() {}

int UartAt(uint16_t port, int& reg) {
  for (int i = 0; i < 4; ++i) {
    const uint16_t base = g_uart_bases[i];
    if (base != 0 && port >= base && port < base + 8) {
      reg = port - base;
      return i;
    }
  }
  return -1;
}

// Feeds the request lines to the PICs: the UARTs' lines as last computed, and the slave's
// output as the master's IRQ 2.
void ApplyLines() {
  g_slave.SetLines(static_cast<uint8_t>(g_uart_levels >> 8));
  g_master.SetLines(
      static_cast<uint8_t>((g_uart_levels & ~0x04u) | (g_slave.Output() ? 0x04u : 0)));
  g_levels_applied = true;
}

// The request lines from the UARTs' outputs (UART i in bit i). Several UARTs may share a line.
void SetOutputs(unsigned outputs) {
  g_uart_outputs = outputs;
  unsigned levels = 0;
  for (unsigned rest = outputs; rest != 0; rest &= rest - 1)
    levels |= g_uart_irq_bits[__builtin_ctz(rest)];
  // The PICs take the same lines again without a change (a request is latched only at a rising
  // edge, and what is requested is always a line that is up), so they are given only new ones.
  if (levels == g_uart_levels && g_levels_applied) return;
  g_uart_levels = levels;
  ApplyLines();
}

// Recomputes every UART's request output and the lines they make (an output OUT2 holds back
// is off).
void UpdateLines() {
  unsigned outputs = 0;
  for (unsigned rest = g_uarts_gated; rest != 0; rest &= rest - 1) {
    const int i = __builtin_ctz(rest);
    if (g_uarts[i].IrqAsserted()) outputs |= 1u << i;
  }
  SetOutputs(outputs);
}

// The same after an access of UART i, which changes no other UART's output.
void UpdateLine(int i) {
  const unsigned bit = 1u << i;
  SetOutputs(g_uarts[i].IrqAsserted() ? g_uart_outputs | bit : g_uart_outputs & ~bit);
}

// The lines that may have something for their UART now.
unsigned LinesToAsk() {
  Host* h = internal::AttachedHost();
  return internal::InputHeld() || !h ? 0u : h->LinesToAsk() & 0x0Fu;
}

void FillUarts(unsigned ask) {
  // Only the lines that may have something for their UART are asked for a byte.
  for (unsigned rest = ask | g_uarts_modem; rest != 0; rest &= rest - 1) {
    const int i = __builtin_ctz(rest);
    if ((ask & (1u << i)) && g_uarts[i].Fill()) ++g_bytes_received;
    g_uarts[i].PollModem();
  }
}

// Calls the handler of vector `vec` as the CPU's interrupt entry would: interrupt flag
// cleared meanwhile, restored on return (the flags come back with the interrupt return).
void Dispatch(uint8_t vec, bool from_slave) {
  struct Frame {
    bool saved_flag;
    ~Frame() {
      g_in_handler = false;
      g_interrupt_flag = saved_flag;
    }
  } frame{g_interrupt_flag};
  g_in_handler = true;
  g_interrupt_flag = false;
  InterruptHandler handler = g_vectors[vec];
  if (handler == nullptr || handler == &BiosDefaultHandler) {
    // The BIOS acknowledges an interrupt nobody claimed.
    if (from_slave) g_slave.Write(0, 0x20);
    g_master.Write(0, 0x20);
    ApplyLines();
    return;
  }
  handler();
}

uint8_t ReadPort(uint16_t port) {
  switch (port) {
    case 0x20: return g_master.Read(0);
    case 0x21: return g_master.Read(1);
    case 0xA0: return g_slave.Read(0);
    case 0xA1: return g_slave.Read(1);
    case 0x3BA:
    case 0x3DA:
      // CRT status: retrace bits change on every read, so a retrace wait always ends.
      g_crt_status ^= 0x09;
      return g_crt_status;
    default:
      break;
  }
  int reg;
  int i = UartAt(port, reg);
  if (i < 0) return 0xFF;
  uint8_t value = g_uarts[i].Read(reg);
  UpdateLine(i);
  return value;
}

void WritePort(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x20: g_master.Write(0, value); break;
    case 0x21: g_master.Write(1, value); break;
    case 0xA0: g_slave.Write(0, value); break;
    case 0xA1: g_slave.Write(1, value); break;
    default: {
      int reg;
      int i = UartAt(port, reg);
      if (i < 0) {
        UpdateLines();
        return;
      }
      g_uarts[i].Write(reg, value);
      const unsigned bit = 1u << i;
      g_uarts_gated = g_uarts[i].OutputGatedOn() ? g_uarts_gated | bit : g_uarts_gated & ~bit;
      g_uarts_modem = g_uarts[i].ModemInterruptOn() ? g_uarts_modem | bit : g_uarts_modem & ~bit;
      UpdateLine(i);
      return;
    }
  }
  ApplyLines();  // an EOI or a new mask: the same lines, seen anew
}

}  // namespace

namespace internal {

void ResetBus() {
  for (int i = 0; i < 4; ++i) {
    g_uarts[i].Reset(i + 1);
    // A line wired to IRQ 2 comes in at IRQ 9, as on an AT.
    g_uart_bases[i] = Config().uarts[i].base;
    const unsigned irq = Config().uarts[i].irq & 0x0Fu;
    g_uart_irq_bits[i] = 1u << (irq == 2 ? 9 : irq);
  }
  g_master.Reset(kMasterBase, kMasterMask);
  g_slave.Reset(kSlaveBase, kSlaveMask);
  for (auto& v : g_vectors) v = &BiosDefaultHandler;
  g_interrupt_flag = true;
  g_in_handler = false;
  g_bytes_received = 0;
  g_crt_status = 0;
  g_uart_outputs = 0;
  g_uart_levels = 0;
  g_levels_applied = false;
  g_uarts_gated = g_uarts_modem = 0;
  BusMayHaveChanged();
}

void BusGlobals(GlobalState& each) {
  each(g_uarts);
  each(g_master);
  each(g_slave);
  each(g_vectors);
  each(g_interrupt_flag);
  each(g_in_handler);
  each(g_bytes_received);
  each(g_crt_status);
  each(g_uart_outputs);
  each(g_uart_levels);
  each(g_levels_applied);
  each(g_uarts_gated);
  each(g_uarts_modem);
  each(g_uart_bases);
  each(g_uart_irq_bits);
  each(g_bus_quiet);
  each(g_bus_settled);
}

void ServiceBus() {
  const unsigned ask = LinesToAsk();
  // Settled, with no line to ask and no modem lines to watch: this service would find what
  // the last one found, nothing (as a program that polls between the bytes of a burst does).
  if (g_bus_settled && ask == 0 && g_uarts_modem == 0 && !g_in_handler) {
    g_bus_quiet = true;
    return;
  }
  g_bus_quiet = g_bus_settled = false;
  FillUarts(ask);
  UpdateLines();
  if (g_in_handler) return;
  if (!g_interrupt_flag) {
    g_bus_quiet = g_bus_settled = g_master.Pending() < 0;
    return;
  }
  for (int n = 0; n < kMaxDispatchesPerService; ++n) {
    int irq = g_master.Pending();
    if (irq < 0) {
      g_bus_quiet = g_bus_settled = true;
      return;
    }
    uint8_t vec = g_master.Acknowledge(irq);
    bool from_slave = irq == 2;
    if (from_slave) {
      int s = g_slave.Pending();
      vec = g_slave.Acknowledge(s >= 0 ? s : 7);  // none left: the spurious IRQ 15
    }
    ApplyLines();  // the master's IRQ 2 follows the slave's acknowledge
    Dispatch(vec, from_slave);
    FillUarts(LinesToAsk());
    UpdateLines();
  }
}

void BusMayHaveChanged() { g_bus_quiet = g_bus_settled = false; }

uint64_t BytesReceived() { return g_bytes_received; }
bool InHandler() { return g_in_handler; }

}  // namespace internal

uint8_t inportb(uint16_t port) {
  host().StatusPolled();
  internal::BusMayHaveChanged();
  // An interrupt handler's reads are not safe points: the devices are served when it returns
  // (the next byte is in the UART's buffer then, as it would be a byte's time later on the
  // line), and no other interrupt can come in meanwhile.
  if (!g_in_handler) Service();
  internal::BusMayHaveChanged();
  return ReadPort(port);
}

void outportb(uint16_t port, uint8_t value) {
  internal::BusMayHaveChanged();
  WritePort(port, value);
}

InterruptHandler getvect(uint8_t vector) { return g_vectors[vector]; }

void setvect(uint8_t vector, InterruptHandler handler) {
  internal::BusMayHaveChanged();
  g_vectors[vector] = handler;
}

void disable() { g_interrupt_flag = false; }

void enable() {
  g_interrupt_flag = true;
  if (g_in_handler) return;
  if (g_bus_quiet) {  // once: a run of CLI/STI pairs still serves the devices at every other one
    g_bus_quiet = false;
    return;
  }
  Service();
}

bool InterruptsEnabled() { return g_interrupt_flag; }

ComDevice ComDeviceState(int com) {
  SerialLine* line = host().Line(com);
  if (!line) return {false, 0, "no device"};
  ComDevice d;
  d.present = line->Alive();
  d.session = line->Session();
  if (!d.present) d.fault = line->Fault();
  return d;
}

}  // namespace pc
