// The settings record: every configuration value of KOBA.INI, with its start values, and the
// built-in values that stand in when the file cannot be read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {
class GlobalState;
}

namespace koba {

struct SettingsRecord {
  uint8_t ComPort = 0;
  uint16_t BaudRate = 0;
  uint8_t WordLength = 0;
  char Parity = 0;
  uint8_t StopBits = 0;
  uint16_t ComBase[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};  // COM1..COM4
  uint8_t ComIrq[4] = {4, 3, 4, 3};
  char VideoOutput = 'R';
  char CgaSnow = 'n';
  uint8_t LineLength = 0;
  uint8_t TxWindowRows = 0;
  char VgaMode = 0;
  uint16_t DisplayTime = 0;
  uint16_t CharDelay = 0;
  uint16_t LineDelay = 0;
  uint8_t BlankTime = 0;
  uint16_t ScrollbackSize = 0;
  char SignalKind = 0;
  uint16_t SignalFrequency = 0;
  // The nine colour attributes of the colour screen (letters A-I); only the low byte counts.
  uint16_t ReceiveAttr = 0;   // A
  uint16_t TransmitAttr = 0;  // B
  uint16_t BorderAttr = 0;    // C
  uint16_t ErrorAttr = 0;     // D
  uint16_t Status1Attr = 0;   // E
  uint16_t Status2Attr = 0;   // F
  uint16_t InputAttr = 0;     // G
  uint16_t DelayedAttr = 0;   // H
  uint16_t BlinkAttr = 0;     // I
  std::string EditorPath;
  std::string EditorCommand;  // "/c " + EditorPath, never stored
  std::string AutoAnswerBack;
  std::string DiskLog;
  std::string MyCall;
  std::string MySelCall;
};

extern SettingsRecord Settings;

// MyCall until the operator gives the own call.
inline constexpr const char* BuiltInMyCall = "Hello";

// The controller takes an own call of at most 8 characters (a PACTOR call sign), so that its
// "Myc" command always fits whole; the file reader and the installation screen keep MyCall to
// that length.
constexpr size_t OwnCallLength = 8;

// Puts in the built-in values (and the command channel's flush pause); touches no other field.
void DefaultSettings();

// A value outside its designed range takes its built-in value (an IRQ line its COM port's
// usual one), so that no table is indexed past its end, no value unfit for the UART reaches
// it and no window lies off the screen; true when any value was replaced. Colour attributes
// keep their low byte. VgaMode, Parity, the port addresses, ScrollbackSize (which the
// allocation itself lowers, to 0 when memory is short, and Save then writes) and the texts take
// any value.
bool KeepSettingsInRange();

// Every global of this part, for keeping its state and putting it back.
void SettingsGlobals(pc::GlobalState& each);

}  // namespace koba
