// The settings record and the built-in values used when KOBA.INI cannot be read.
#include "config/settings.h"

#include "link/command_channel.h"

namespace koba {

SettingsRecord Settings;

void DefaultSettings() {
  Settings.ComPort = 1;
  Settings.BaudRate = 9600;
  Settings.WordLength = 8;
  Settings.Parity = 'n';
  Settings.StopBits = 1;
  FlushPause = 170;
  Settings.DisplayTime = 2000;
  Settings.CharDelay = 10;
  Settings.LineDelay = 25;
  Settings.BlankTime = 10;
  Settings.ScrollbackSize = 32768;
  Settings.SignalKind = 'm';
  Settings.SignalFrequency = 500;
  Settings.TxWindowRows = 5;
  Settings.LineLength = 67;
  Settings.EditorPath = "NONE";
  Settings.AutoAnswerBack = "OFF";
  Settings.DiskLog = "OFF";
  Settings.MyCall = "Hello";
  Settings.MySelCall = "User";
}

}  // namespace koba
