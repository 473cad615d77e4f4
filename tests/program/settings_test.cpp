// The built-in settings: what DefaultSettings puts in, and that it leaves every other field
// (the port table, the video choices, the colours) alone.
#include <gtest/gtest.h>

#include "config/settings.h"
#include "link/command_channel.h"

namespace koba {
namespace {

// A record in which every field holds a value that no built-in value equals.
SettingsRecord Sentinels() {
  SettingsRecord s;
  s.ComPort = 3;
  s.BaudRate = 1200;
  s.WordLength = 7;
  s.Parity = 'G';
  s.StopBits = 2;
  for (int i = 0; i < 4; ++i) {
    s.ComBase[i] = static_cast<uint16_t>(0x100 + i);
    s.ComIrq[i] = static_cast<uint8_t>(10 + i);
  }
  s.VideoOutput = 'B';
  s.CgaSnow = 'y';
  s.LineLength = 11;
  s.TxWindowRows = 12;
  s.VgaMode = 'y';
  s.DisplayTime = 13;
  s.CharDelay = 14;
  s.LineDelay = 15;
  s.BlankTime = 16;
  s.ScrollbackSize = 4096;
  s.SignalKind = 'b';
  s.SignalFrequency = 17;
  s.ReceiveAttr = 0x1A1;
  s.TransmitAttr = 0x1A2;
  s.BorderAttr = 0x1A3;
  s.ErrorAttr = 0x1A4;
  s.Status1Attr = 0x1A5;
  s.Status2Attr = 0x1A6;
  s.InputAttr = 0x1A7;
  s.DelayedAttr = 0x1A8;
  s.BlinkAttr = 0x1A9;
  s.EditorPath = "C:\\ED.EXE";
  s.EditorCommand = "/c C:\\ED.EXE";
  s.AutoAnswerBack = "ON";
  s.DiskLog = "ON";
  s.MyCall = "DL1ABC";
  s.MySelCall = "DLAB";
  return s;
}

void ExpectBuiltIn(const SettingsRecord& s) {
  EXPECT_EQ(s.ComPort, 1);
  EXPECT_EQ(s.BaudRate, 9600);
  EXPECT_EQ(s.WordLength, 8);
  EXPECT_EQ(s.Parity, 'n');
  EXPECT_EQ(s.StopBits, 1);
  EXPECT_EQ(s.DisplayTime, 2000);
  EXPECT_EQ(s.CharDelay, 10);
  EXPECT_EQ(s.LineDelay, 25);
  EXPECT_EQ(s.BlankTime, 10);
  EXPECT_EQ(s.ScrollbackSize, 32768);
  EXPECT_EQ(s.SignalKind, 'm');
  EXPECT_EQ(s.SignalFrequency, 500);
  EXPECT_EQ(s.TxWindowRows, 5);
  EXPECT_EQ(s.LineLength, 67);
  EXPECT_EQ(s.EditorPath, "NONE");
  EXPECT_EQ(s.AutoAnswerBack, "OFF");
  EXPECT_EQ(s.DiskLog, "OFF");
  EXPECT_EQ(s.MyCall, "Hello");
  EXPECT_EQ(s.MySelCall, "User");
}

// Every field that DefaultSettings must not touch, compared with the record it started from.
void ExpectUntouched(const SettingsRecord& s, const SettingsRecord& before) {
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(s.ComBase[i], before.ComBase[i]) << "COM" << i + 1;
    EXPECT_EQ(s.ComIrq[i], before.ComIrq[i]) << "COM" << i + 1;
  }
  EXPECT_EQ(s.VideoOutput, before.VideoOutput);
  EXPECT_EQ(s.CgaSnow, before.CgaSnow);
  EXPECT_EQ(s.VgaMode, before.VgaMode);
  EXPECT_EQ(s.ReceiveAttr, before.ReceiveAttr);
  EXPECT_EQ(s.TransmitAttr, before.TransmitAttr);
  EXPECT_EQ(s.BorderAttr, before.BorderAttr);
  EXPECT_EQ(s.ErrorAttr, before.ErrorAttr);
  EXPECT_EQ(s.Status1Attr, before.Status1Attr);
  EXPECT_EQ(s.Status2Attr, before.Status2Attr);
  EXPECT_EQ(s.InputAttr, before.InputAttr);
  EXPECT_EQ(s.DelayedAttr, before.DelayedAttr);
  EXPECT_EQ(s.BlinkAttr, before.BlinkAttr);
  EXPECT_EQ(s.EditorCommand, before.EditorCommand);
}

TEST(DefaultSettings, OnStartValuesKeepsPortTableVideoAndColours) {
  const SettingsRecord start;  // what the record holds before the file is read
  Settings = start;
  FlushPause = 0;
  DefaultSettings();
  ExpectBuiltIn(Settings);
  EXPECT_EQ(FlushPause, 170);
  ExpectUntouched(Settings, start);
  EXPECT_EQ(Settings.ComBase[0], 0x3F8);
  EXPECT_EQ(Settings.ComIrq[1], 3);
  EXPECT_EQ(Settings.VideoOutput, 'R');
  EXPECT_EQ(Settings.CgaSnow, 'n');
  EXPECT_EQ(Settings.VgaMode, 0);
}

TEST(DefaultSettings, AfterPartialReadOverridesExactlyItsList) {
  const SettingsRecord read = Sentinels();  // as a read that failed late left it
  Settings = read;
  DefaultSettings();
  ExpectBuiltIn(Settings);
  ExpectUntouched(Settings, read);
}

}  // namespace
}  // namespace koba
