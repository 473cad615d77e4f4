// Terminal keys as BIOS keystrokes.
//
// ncurses hands over characters (already decoded from UTF-8) and key codes (function and cursor
// keys it recognised from the terminal's escape sequences). A KeyTable maps key codes to BIOS
// (character, scan code) pairs; the KeyDecoder adds the keys that arrive as Esc followed by
// something: Alt + key, which terminals send as Esc and the key at once, and a second way in for
// every function key and Alt command that works where the desktop swallows the real keys:
//
//   Esc 1 .. Esc 9, Esc 0   F1 .. F10
//   Esc Esc letter          Alt-letter (Esc and a letter together, as terminals send Alt)
//   Esc Esc 1 .. 7          Alt-F1 .. Alt-F7 (also Esc F1 .. Esc F7)
//   Esc - 2, Esc - 3        Ctrl-F2, Ctrl-F3
//   Esc - e, Esc - End      Ctrl-End
//   Esc Tab                 Shift-Tab
//
// each typed within the escape window; Esc alone counts once the window has passed. Esc and a
// digit arriving together (within the burst time) are Alt + digit, as a terminal sends it.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include "pc/host.h"

namespace hostreal {

namespace bios {
constexpr pc::KeyEvent kEsc{0x1B, 0x01}, kEnter{0x0D, 0x1C}, kBackspace{0x08, 0x0E},
    kTab{0x09, 0x0F}, kShiftTab{0, 0x0F}, kHome{0, 0x47}, kUp{0, 0x48}, kPgUp{0, 0x49},
    kLeft{0, 0x4B}, kRight{0, 0x4D}, kEnd{0, 0x4F}, kDown{0, 0x50}, kPgDn{0, 0x51},
    kIns{0, 0x52}, kDel{0, 0x53}, kCtrlEnd{0, 0x75}, kCtrlF2{0, 0x5F}, kCtrlF3{0, 0x60};
constexpr pc::KeyEvent F(int n) { return {0, static_cast<uint8_t>(0x3A + n)}; }      // 1-10
constexpr pc::KeyEvent AltF(int n) { return {0, static_cast<uint8_t>(0x67 + n)}; }   // 1-10
// The scan code of a letter's key (0 for anything else).
uint8_t LetterScan(char letter);
std::optional<pc::KeyEvent> Alt(char key);  // letters and digits
}  // namespace bios

// "F1", "Alt-X", "Ctrl-End", "Esc", "'a' (61h)" ...
std::string KeyName(const pc::KeyEvent& key);

// One piece of terminal input as ncurses returns it.
struct TermInput {
  bool key_code = false;  // true: a curses key code; false: a character
  uint32_t value = 0;     // the key code or the Unicode character
};

using KeyTable = std::map<int, pc::KeyEvent>;

// The codes ncurses uses for keys whose code is fixed (arrows, F1-F10, Home ...), without the
// ones that must be looked up in the terminal description.
KeyTable FixedKeys();

class KeyDecoder {
 public:
  static constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
  KeyDecoder(KeyTable table, uint64_t window_us, uint64_t burst_us);

  void Feed(TermInput input, uint64_t now_us);
  // Lets the escape window run out.
  void Tick(uint64_t now_us);
  // When Tick has something to do.
  uint64_t Deadline() const;
  std::optional<pc::KeyEvent> Pop();
  bool Empty() const { return out_.empty(); }
  size_t Waiting() const { return out_.size(); }

  const KeyTable& table() const { return table_; }
  // What a single piece of input means outside an Esc combination (nothing: dropped).
  std::optional<pc::KeyEvent> Plain(TermInput input) const;

 private:
  enum class State { kIdle, kEsc, kEscEsc, kEscMinus, kCsi, kSs3 };
  void Emit(pc::KeyEvent key) { out_.push_back(key); }
  void EmitPlain(TermInput input);
  void FeedEsc(TermInput input, uint64_t now_us);
  void Enter(State state, uint64_t now_us, uint64_t wait_us);

  KeyTable table_;
  uint64_t window_us_, burst_us_;
  State state_ = State::kIdle;
  uint64_t since_us_ = 0;  // when the state was entered
  uint64_t deadline_ = kNever;
  std::deque<pc::KeyEvent> out_;
};

}  // namespace hostreal
