#include "pc/machine.h"

#include "pc/internal.h"
#include "pc/video.h"

namespace pc {
namespace {

Host* g_host = nullptr;
MachineConfig g_config;
void (*g_end_handler)() = nullptr;
bool g_end_taken = false;

// Before a wait in which time passes for the devices: the screen is shown, and the bus will
// be served in full after it.
Host& ReadyToWait() {
  internal::BusMayHaveChanged();
  Host& h = host();
  h.Present(video());
  return h;
}

}  // namespace

namespace internal {

const MachineConfig& Config() { return g_config; }
Host* AttachedHost() { return g_host; }

void CheckEnd() {
  if (!g_end_handler || g_end_taken || InHandler() || !host().EndRequested()) return;
  g_end_taken = true;
  g_end_handler();
}

void WaitHost(uint64_t deadline_us) { ReadyToWait().WaitUntil(deadline_us); }

void WaitHostPaced(uint64_t deadline_us, uint64_t latest_us) {
  ReadyToWait().WaitPaced(deadline_us, latest_us);
}

void WaitHostForKey(uint64_t deadline_us) {
  Host& h = host();
  h.Present(video());
  h.WaitForKey(deadline_us);
}

}  // namespace internal

void Attach(Host& h, const MachineConfig& config) {
  g_host = &h;
  g_config = config;
  g_end_handler = nullptr;
  g_end_taken = false;
  internal::ResetVideo(h.StartMode());
  internal::ResetConsole();
  internal::ResetKeyboard();
  internal::ResetBus();
  internal::ResetDos();
  internal::ResetClock();
}

void Detach() { g_host = nullptr; }

void MachineGlobals(GlobalState& each) {
  each(g_host);
  each(g_config);
  each(g_end_handler);
  each(g_end_taken);
  internal::VideoGlobals(each);
  internal::ConsoleGlobals(each);
  internal::KeyboardGlobals(each);
  internal::BusGlobals(each);
  internal::DosGlobals(each);
  internal::ClockGlobals(each);
}

Host& host() {
  if (!g_host) throw std::logic_error("pc: no host attached");
  return *g_host;
}

void Service() {
  internal::FillKeyboard();
  internal::ServiceBus();
}

void ServiceDevices(const Host& caller) {
  if (g_host == &caller) internal::ServiceBus();
  internal::BusMayHaveChanged();
}

bool EndRequested() { return host().EndRequested(); }

void SetEndHandler(void (*handler)()) { g_end_handler = handler; }

void BeginEnding() {
  g_end_handler = nullptr;
  // An ending taken in the pause of a signal's tone leaves no tone sounding through it.
  host().Tone(0);
  host().EndingBegun();
}

void Halt(int code) { throw ProgramExit{code}; }

void RunTimeError(int code, const std::string& where) { throw RunError{code, where}; }

}  // namespace pc
