// The pc: one machine, bound to one host for a run. Every program-facing service of pc/ works
// on this machine.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "pc/host.h"

namespace pc {

class GlobalState;

// Which UART sits at which base port and which interrupt request line it raises; the host's
// lines are wired to COM1..COM4 in this order.
struct UartWiring {
  uint16_t base;
  uint8_t irq;
};

struct MachineConfig {
  UartWiring uarts[4] = {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}};
  uint32_t conventional_memory = 640 * 1024;  // bytes for the DOS memory arena
};

// Binds the machine to a host and resets every device (video, keyboard buffer, UARTs, PICs,
// vectors, interrupt flag, DOS state) to its power-on state.
void Attach(Host& host, const MachineConfig& config = {});
void Detach();
// Every global of the machine, the attached host included: a state kept with it and put back
// later is the machine as it was then (Attach is the way back to power-on).
void MachineGlobals(GlobalState& each);
Host& host();

// Safe point: moves bytes from the host's serial lines into free UART receive registers and
// dispatches pending interrupts (when the interrupt flag is set and the PICs let them through).
// Delay, KeyPressed, ReadKey, port reads, enable() and WaitEvent all call it.
void Service();
// The same without reading the keyboard: what a host does while a child program has the
// terminal, so that the serial interrupt goes on (and its flow control holds the controller).
// Does nothing unless `caller` is the host the machine is attached to.
void ServiceDevices(const Host& caller);
// True once the host asked for an orderly ending (SIGTERM, SIGHUP on the real host).
bool EndRequested();
// The program's orderly ending for such a request. An end request ends every wait: the
// handler is called once, at the first wait for a key or an event or the first pause
// (KeyPressed, ReadKey, WaitEvent, Delay) after the host asked, wherever the program waits (a
// prompt, a window, a pause, a paced loop, the main loop). It is expected not to return; if it
// does, the waits go on as before. nullptr takes it away (an ending already under way).
void SetEndHandler(void (*handler)());
// An ending is under way: the end handler is taken away, the speaker is silenced, and the host
// opens no device from now on (what the ending sends goes to the devices the program holds, or
// nowhere).
void BeginEnding();

// The ways a program run ends. They unwind to whoever started the program.
struct ProgramExit {
  int code;
};
struct RunError {
  int code;
  std::string where;
};
// Thrown by the test host out of a wait, to stop a run at a virtual time or on a condition.
struct RunStopped {};

[[noreturn]] void Halt(int code);  // throws ProgramExit
[[noreturn]] void RunTimeError(int code, const std::string& where);  // throws RunError

}  // namespace pc
