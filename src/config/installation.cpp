// The installation screen.
#include "config/installation.h"

#include "config/settings.h"
#include "link/serial_port.h"

namespace koba {

// not built yet: only opens the configured port once it answers, as the screen does on leaving
void InstallationScreen() {
  if (PortPresent(Settings.ComPort))
    OpenPort(Settings.ComPort, Settings.BaudRate, Settings.WordLength, Settings.Parity,
             Settings.StopBits, 'S');
}

}  // namespace koba
