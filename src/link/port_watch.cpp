#include "link/port_watch.h"

#include <cstdint>

#include "config/settings.h"
#include "link/serial_port.h"
#include "pc/bus.h"
#include "pc/state.h"

namespace koba {

std::string PortLostText;

namespace {

// The longest message that the message line shows with both of its star marks.
constexpr size_t kMessageRoom = 62;

bool SessionKnown = false;
uint32_t PortSession = 0;

}  // namespace

bool PortDeviceGone() { return PortIsOpen() && !pc::ComDeviceState(Settings.ComPort).present; }

PortChange WatchPort() {
  if (!PortIsOpen()) return PortChange::None;
  const pc::ComDevice device = pc::ComDeviceState(Settings.ComPort);
  if (!device.present) {
    if (!PortLostText.empty()) return PortChange::None;
    const std::string head =
        "COM" + std::string(1, static_cast<char>('0' + Settings.ComPort % 10)) + " lost: ";
    std::string why = device.fault.empty() ? "the device went away" : device.fault;
    // A long device path gives way to the reason at its end.
    if (head.size() + why.size() > kMessageRoom)
      why = "..." + why.substr(why.size() - (kMessageRoom - head.size() - 3));
    PortLostText = head + why;
    return PortChange::Lost;
  }
  const bool renewed = SessionKnown && device.session != PortSession;
  SessionKnown = true;
  PortSession = device.session;
  if (PortLostText.empty() && !renewed) return PortChange::None;
  PortLostText.clear();
  // A new device is a UART at its power-on state, and whatever flow state the old one left
  // (an XOFF never taken back, bytes half read) is gone with it.
  ClosePort();
  OpenPort(Settings.ComPort, Settings.BaudRate, Settings.WordLength, Settings.Parity,
           Settings.StopBits, 'S');
  return PortChange::Back;
}

void PortWatchGlobals(pc::GlobalState& each) {
  each(PortLostText);
  each(SessionKnown);
  each(PortSession);
}

}  // namespace koba
