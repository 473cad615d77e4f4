// The settings record and the built-in values used when KOBA.INI cannot be read.
#include "config/settings.h"

#include <string>

#include "link/command_channel.h"
#include "pc/state.h"

namespace koba {

// Holds the shared settings record and makes its values usable in two ways. DefaultSettings fills
// in the built-in values, while KeepSettingsInRange replaces only those outside their limits and
// reports it. The fallbacks there repeat the built-in values, so the two functions must be changed
// together.
SettingsRecord Settings;

void DefaultSettings() {
  Settings.ComPort = 1;
  Settings.BaudRate = 9600;
  Settings.WordLength = 8;
  Settings.Parity = 'n';
  Settings.StopBits = 1;
  // FlushPause belongs to the command channel, not to the record.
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
  Settings.MyCall = BuiltInMyCall;
  Settings.MySelCall = "User";
}

namespace {

// Puts `fallback` in a field whose value lies outside [lowest, highest]; true when it did.
template <typename Field>
bool Keep(Field& field, long lowest, long highest, Field fallback) {
  if (field >= lowest && field <= highest) return false;
  field = fallback;
  return true;
}

// Case counts: 'r' is not in "RB", so it becomes 'R'.
bool KeepChoice(char& field, const std::string& allowed, char fallback) {
  if (field != '\0' && allowed.find(field) != std::string::npos) return false;
  field = fallback;
  return true;
}

}  // namespace

bool KeepSettingsInRange() {
  SettingsRecord& s = Settings;
  static const uint8_t kBuiltInIrq[4] = {4, 3, 4, 3};
  bool changed = false;
  // The type is spelled out because the int literal would otherwise make deduction of Field
  // conflict.
  changed |= Keep<uint8_t>(s.ComPort, 1, 4, 1);
  changed |= Keep<uint16_t>(s.BaudRate, 2, 65535, 9600);  // 0 and 1 give no divisor
  changed |= Keep<uint8_t>(s.WordLength, 5, 8, 8);
  changed |= Keep<uint8_t>(s.StopBits, 1, 2, 1);
  // Index n stands for COM n+1: a ComIrq[1] of 16 becomes 3, the line of COM2.
  for (int n = 0; n < 4; ++n) changed |= Keep<uint8_t>(s.ComIrq[n], 0, 15, kBuiltInIrq[n]);
  changed |= KeepChoice(s.VideoOutput, "RB", 'R');
  changed |= KeepChoice(s.CgaSnow, "yn ", 'n');
  changed |= Keep<uint8_t>(s.LineLength, 10, 78, 67);
  changed |= Keep<uint8_t>(s.TxWindowRows, 1, 20, 5);
  changed |= Keep<uint16_t>(s.DisplayTime, 1, 10000, 2000);
  changed |= Keep<uint16_t>(s.CharDelay, 0, 150, 10);
  changed |= Keep<uint16_t>(s.LineDelay, 0, 200, 25);
  changed |= KeepChoice(s.SignalKind, "bmn ", 'm');
  changed |= Keep<uint16_t>(s.SignalFrequency, 0, 4000, 500);
  // Only the low byte of a colour attribute counts.
  for (uint16_t* attr : {&s.ReceiveAttr, &s.TransmitAttr, &s.BorderAttr, &s.ErrorAttr,
                         &s.Status1Attr, &s.Status2Attr, &s.InputAttr, &s.DelayedAttr,
                         &s.BlinkAttr})
    *attr &= 0xFF;
  // Masking the colours does not count as a change: 0x1234 becomes 0x34, yet alone gives false.
  return changed;
}

void SettingsGlobals(pc::GlobalState& each) {
  // The record is handed over whole, so a new field needs no line here.
  each(Settings);
}

}  // namespace koba
