// Keystrokes as the BIOS reports them, for scripting keys on the test host.
#pragma once

#include <cstdint>

#include "pc/host.h"

namespace testhost::keys {

using pc::KeyEvent;

constexpr KeyEvent Char(uint8_t ch) { return KeyEvent{ch, 0}; }

constexpr KeyEvent kEnter{13, 0x1C}, kEsc{27, 0x01}, kBackspace{8, 0x0E}, kTab{9, 0x0F},
    kSpace{' ', 0x39};

// Extended keys: character 0 and the scan code.
constexpr KeyEvent Ext(uint8_t scan) { return KeyEvent{0, scan}; }
constexpr KeyEvent kShiftTab = Ext(0x0F);
constexpr KeyEvent kHome = Ext(0x47), kUp = Ext(0x48), kPgUp = Ext(0x49), kLeft = Ext(0x4B),
                   kRight = Ext(0x4D), kEnd = Ext(0x4F), kDown = Ext(0x50), kPgDn = Ext(0x51),
                   kIns = Ext(0x52), kDel = Ext(0x53);
constexpr KeyEvent kCtrlLeft = Ext(0x73), kCtrlRight = Ext(0x74), kCtrlEnd = Ext(0x75),
                   kCtrlPgDn = Ext(0x76), kCtrlHome = Ext(0x77), kCtrlPgUp = Ext(0x84);

// F1-F10 and their Shift, Ctrl and Alt forms; n from 1 to 10.
constexpr KeyEvent F(int n) { return Ext(static_cast<uint8_t>(0x3B + n - 1)); }
constexpr KeyEvent ShiftF(int n) { return Ext(static_cast<uint8_t>(0x54 + n - 1)); }
constexpr KeyEvent CtrlF(int n) { return Ext(static_cast<uint8_t>(0x5E + n - 1)); }
constexpr KeyEvent AltF(int n) { return Ext(static_cast<uint8_t>(0x68 + n - 1)); }

// The scan code of a letter or digit key (either case); 0 for other characters.
constexpr uint8_t ScanOf(char c) {
  constexpr const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  constexpr uint8_t starts[] = {0x10, 0x1E, 0x2C};
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (int r = 0; r < 3; ++r)
    for (int i = 0; rows[r][i]; ++i)
      if (rows[r][i] == c) return static_cast<uint8_t>(starts[r] + i);
  if (c >= '1' && c <= '9') return static_cast<uint8_t>(0x02 + c - '1');
  if (c == '0') return 0x0B;
  return 0;
}

// Alt with a letter (Alt-X is scan 2Dh) or a digit (Alt-1 is 78h ... Alt-0 81h).
constexpr KeyEvent Alt(char c) {
  if (c >= '1' && c <= '9') return Ext(static_cast<uint8_t>(0x78 + c - '1'));
  if (c == '0') return Ext(0x81);
  return Ext(ScanOf(c));
}

// Ctrl with a letter: the control character and the letter's scan code.
constexpr KeyEvent Ctrl(char c) {
  return KeyEvent{static_cast<uint8_t>(c & 0x1F), ScanOf(c)};
}

}  // namespace testhost::keys
