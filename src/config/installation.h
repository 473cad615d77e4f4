// The installation screen.
#pragma once

namespace koba {

void InstallationScreen();

}  // namespace koba
