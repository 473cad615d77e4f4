// Fuzz target: KOBA.INI with arbitrary contents, read as at start-up. What must hold: the read
// never crashes or hangs; afterwards every setting is inside its range (a COM port the tables
// have, a window layout that fits the screen, a baud rate with a divisor, colours of one
// byte); no text setting holds a control character (the call signs go to the controller
// inside its commands, where an ESC would start a command of its own); and a file written from
// what was read reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/ini_file.h"
#include "config/settings.h"
#include "fuzz/check.h"
#include "host/test/test_host.h"

namespace {

void CheckRanges() {
  const koba::SettingsRecord& s = koba::Settings;
  FUZZ_CHECK(s.ComPort >= 1 && s.ComPort <= 4);
  FUZZ_CHECK(s.BaudRate >= 2);
  FUZZ_CHECK(s.WordLength >= 5 && s.WordLength <= 8);
  FUZZ_CHECK(s.StopBits == 1 || s.StopBits == 2);
  for (uint8_t irq : s.ComIrq) FUZZ_CHECK(irq <= 15);
  FUZZ_CHECK(s.LineLength >= 1 && s.LineLength <= 78);
  FUZZ_CHECK(s.TxWindowRows >= 1 && s.TxWindowRows <= 20);
  FUZZ_CHECK(s.DisplayTime <= 10000);
  for (uint16_t attr : {s.ReceiveAttr, s.TransmitAttr, s.BorderAttr, s.ErrorAttr, s.Status1Attr,
                        s.Status2Attr, s.InputAttr, s.DelayedAttr, s.BlinkAttr})
    FUZZ_CHECK(attr <= 0xFF);
  for (const std::string* text : {&s.EditorPath, &s.AutoAnswerBack, &s.DiskLog, &s.MyCall,
                                  &s.MySelCall}) {
    FUZZ_CHECK(text->size() <= 255);
    for (unsigned char c : *text) FUZZ_CHECK(c >= 0x20 && c != 0x7F);
  }
  FUZZ_CHECK(s.MyCall.size() <= 8);  // the controller's "Myc" command takes no more
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  testhost::TestHost host;
  host.WriteFile("KOBA.INI", std::string(reinterpret_cast<const char*>(data), size));
  koba::SettingsRecord first;
  testhost::RunResult r = host.Run([&] {
    koba::DefaultSettings();
    koba::ReadSettings();
    CheckRanges();
    first = koba::Settings;
    koba::WriteSettings();
    koba::DefaultSettings();
    FUZZ_CHECK(koba::ReadSettings());
    CheckRanges();
  });
  FUZZ_CHECK(r.end == testhost::RunResult::End::kReturned);
  const koba::SettingsRecord& s = koba::Settings;
  FUZZ_CHECK(s.ComPort == first.ComPort && s.BaudRate == first.BaudRate &&
             s.LineLength == first.LineLength && s.TxWindowRows == first.TxWindowRows &&
             s.MyCall == first.MyCall && s.MySelCall == first.MySelCall &&
             s.ScrollbackSize == first.ScrollbackSize && s.ReceiveAttr == first.ReceiveAttr);
  return 0;
}
