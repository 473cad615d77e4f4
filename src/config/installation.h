// The installation screen: every setting on one panel, changed with one-letter commands.
#pragma once

namespace pc {
class GlobalState;
}

namespace koba {

// Runs until Esc. The COM port is closed while the screen waits for a key and opened again
// after each key when it is present.
void InstallationScreen();
// Redraws the port table, the serial parameters and the value of one command letter (upper
// case).
void ShowInstallValue(char letter);

// Every global of this part, for keeping its state and putting it back.
void InstallationGlobals(pc::GlobalState& each);

}  // namespace koba
