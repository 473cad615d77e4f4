/*
 * Turns terminal input into BIOS keystrokes and names them for display. The decoder is a state
 * machine driven by the caller's clock: Feed takes one input at a time, FeedEsc decides what
 * follows an Esc, and Tick settles a sequence whose time has run out. Finished keys queue up in
 * out_ until Pop takes them. One input can yield no key or several, so callers should pop until
 * nothing is left and call Tick once Deadline has passed.
 */
#include "host/terminal/keys.h"

#include <cctype>

#include "host/terminal/cp437.h"

#include <curses.h>

#include <cstdio>
#include <cstring>
#include <utility>

namespace hostreal {

namespace bios {

// The scan code is 10h plus the letter's index in kRows; the zero bytes stand for the codes
// between the letter rows. A is at index 14, giving 1Eh, and Z at 28, giving 2Ch. The range check
// comes first so that a zero character cannot match the filler.
uint8_t LetterScan(char letter) {
  static constexpr char kRows[] = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return 0;
  for (size_t i = 0; i < sizeof kRows - 1; ++i)
    if (kRows[i] == letter) return static_cast<uint8_t>(0x10 + i);
  return 0;
}

// Digits run from 78h for 1 to 80h for 9, with 0 after them at 81h. Other characters give nothing,
// so a caller that dereferences the result must have checked for a letter or digit.
std::optional<pc::KeyEvent> Alt(char key) {
  if (uint8_t scan = LetterScan(key)) return pc::KeyEvent{0, scan};
  if (key >= '1' && key <= '9') return pc::KeyEvent{0, static_cast<uint8_t>(0x78 + key - '1')};
  if (key == '0') return pc::KeyEvent{0, 0x81};
  return std::nullopt;
}

}  // namespace bios

namespace {

struct Named {
  pc::KeyEvent key;
  const char* name;
};

constexpr Named kNamed[] = {
    {bios::kEsc, "Esc"},         {bios::kEnter, "Enter"},     {bios::kBackspace, "Backspace"},
    {bios::kTab, "Tab"},         {bios::kShiftTab, "Shift-Tab"}, {bios::kHome, "Home"},
    {bios::kUp, "Up"},           {bios::kPgUp, "PgUp"},       {bios::kLeft, "Left"},
    {bios::kRight, "Right"},     {bios::kEnd, "End"},         {bios::kDown, "Down"},
    {bios::kPgDn, "PgDn"},       {bios::kIns, "Ins"},         {bios::kDel, "Del"},
    {bios::kCtrlEnd, "Ctrl-End"}, {bios::kCtrlF2, "Ctrl-F2"}, {bios::kCtrlF3, "Ctrl-F3"},
};

}  // namespace

std::string KeyName(const pc::KeyEvent& key) {
  // The named keys are looked up first, because some carry control characters: Esc (1Bh) would
  // otherwise come out as Ctrl-[.
  for (const auto& n : kNamed)
    if (n.key == key) return n.name;
  char buf[48];
  if (key.ch == 0) {
    if (key.scan >= 0x3B && key.scan <= 0x44) {
      std::snprintf(buf, sizeof buf, "F%d", key.scan - 0x3A);
      return buf;
    }
    if (key.scan >= 0x68 && key.scan <= 0x71) {
      std::snprintf(buf, sizeof buf, "Alt-F%d", key.scan - 0x67);
      return buf;
    }
    // Scan codes are turned back into letters and digits by trying each one, which keeps bios::Alt
    // and LetterScan the only source of the codes.
    for (char c = 'A'; c <= 'Z'; ++c)
      if (bios::LetterScan(c) == key.scan) return std::string("Alt-") + c;
    for (char c = '0'; c <= '9'; ++c)
      if (bios::Alt(c)->scan == key.scan) return std::string("Alt-") + c;
    std::snprintf(buf, sizeof buf, "extended key, scan %02Xh", key.scan);
    return buf;
  }
  if (key.ch < 0x20) {
    std::snprintf(buf, sizeof buf, "Ctrl-%c (%02Xh)", key.ch + '@', key.ch);
    return buf;
  }
  if (key.ch < 0x7F) {
    std::snprintf(buf, sizeof buf, "'%c' (%02Xh)", key.ch, key.ch);
    return buf;
  }
  // Room for the longest UTF-8 sequence, four bytes, and the zero added below.
  char glyph[5];
  int len = 0;
  AppendUtf8(Cp437Glyph(key.ch), glyph, len);
  glyph[len] = 0;
  std::snprintf(buf, sizeof buf, "'%s' (%02Xh)", glyph, key.ch);
  return buf;
}

KeyTable FixedKeys() {
  KeyTable t = {
      {KEY_UP, bios::kUp},          {KEY_DOWN, bios::kDown},   {KEY_LEFT, bios::kLeft},
      {KEY_RIGHT, bios::kRight},    {KEY_HOME, bios::kHome},   {KEY_END, bios::kEnd},
      {KEY_PPAGE, bios::kPgUp},     {KEY_NPAGE, bios::kPgDn},  {KEY_IC, bios::kIns},
      {KEY_DC, bios::kDel},         {KEY_BTAB, bios::kShiftTab}, {KEY_BACKSPACE, bios::kBackspace},
      {KEY_ENTER, bios::kEnter},    {KEY_A1, bios::kHome},     {KEY_A3, bios::kPgUp},
      {KEY_C1, bios::kEnd},         {KEY_C3, bios::kPgDn},
  };
  for (int n = 1; n <= 10; ++n) t[KEY_F(n)] = bios::F(n);
  return t;
}

KeyDecoder::KeyDecoder(KeyTable table, uint64_t window_us, uint64_t burst_us)
    : table_(std::move(table)), window_us_(window_us), burst_us_(burst_us) {}

// An unknown key code or a character outside code page 437 gives nothing and is dropped by
// EmitPlain.
std::optional<pc::KeyEvent> KeyDecoder::Plain(TermInput in) const {
  if (in.key_code) {
    auto it = table_.find(static_cast<int>(in.value));
    if (it == table_.end()) return std::nullopt;
    return it->second;
  }
  char32_t c = in.value;
  switch (c) {
    case 0x00: return std::nullopt;
    case 0x08: case 0x7F: return bios::kBackspace;
    case 0x09: return bios::kTab;
    case 0x0D: return bios::kEnter;
    case 0x1B: return bios::kEsc;
    default: break;
  }
  // Ctrl-letter carries its letter's scan code: 03h becomes 'C', so the pair is 03h, 2Eh.
  // Backspace, Tab and Enter share this range and must be taken out by the switch first.
  if (c <= 0x1A) return pc::KeyEvent{static_cast<uint8_t>(c), bios::LetterScan(static_cast<char>('@' + c))};
  if (c < 0x20) return pc::KeyEvent{static_cast<uint8_t>(c), 0};
  if (auto b = UnicodeToCp437(c)) return pc::KeyEvent{*b, 0};
  return std::nullopt;
}

void KeyDecoder::EmitPlain(TermInput in) {
  if (auto k = Plain(in)) Emit(*k);
}

// Idle ignores wait_us and has no deadline. Other states expire wait_us after now_us, which may be
// an earlier moment than the present, as FeedEsc uses it.
void KeyDecoder::Enter(State state, uint64_t now_us, uint64_t wait_us) {
  state_ = state;
  since_us_ = now_us;
  deadline_ = state == State::kIdle ? kNever : now_us + wait_us;
}

void KeyDecoder::Feed(TermInput in, uint64_t now_us) {
  // An expired sequence is settled before the new input is looked at. With a 1000 ms window, Esc
  // at 0 and 1 at 1200 ms give Esc and '1', not F1.
  Tick(now_us);
  const bool esc = !in.key_code && in.value == 0x1B;
  switch (state_) {
    case State::kIdle:
      if (esc) Enter(State::kEsc, now_us, window_us_);
      else EmitPlain(in);
      return;
    case State::kEsc:
      FeedEsc(in, now_us);
      return;
    case State::kEscEsc:
      if (!in.key_code && in.value >= '1' && in.value <= '7') {
        Emit(bios::AltF(static_cast<int>(in.value - '0')));
        Enter(State::kIdle, now_us, 0);
        return;
      }
      // The 80h limit keeps isalpha within its valid argument range. A letter arriving in a burst
      // with the second Esc is left to FeedEsc, which makes it Esc followed by Alt-letter.
      if (!in.key_code && in.value < 0x80 && std::isalpha(static_cast<int>(in.value)) &&
          now_us - since_us_ > burst_us_) {
        Emit(*bios::Alt(static_cast<char>(in.value)));
        Enter(State::kIdle, now_us, 0);
        return;
      }
      // The first Esc was a plain one; go on as after the second.
      Emit(bios::kEsc);
      // The state is set directly, not through Enter, so that since_us_ still holds the second
      // Esc's time, from which FeedEsc measures the burst.
      state_ = State::kEsc;
      FeedEsc(in, now_us);
      return;
    case State::kEscMinus:
      // Idle is entered before anything is emitted, so that when no combination matches, the Feed
      // below treats the input as a fresh start, after Esc and '-' have gone out as keys.
      Enter(State::kIdle, now_us, 0);
      if (!in.key_code && in.value == '2') return Emit(bios::kCtrlF2);
      if (!in.key_code && in.value == '3') return Emit(bios::kCtrlF3);
      if ((!in.key_code && (in.value == 'e' || in.value == 'E')) || Plain(in) == bios::kEnd)
        return Emit(bios::kCtrlEnd);
      Emit(bios::kEsc);
      Emit(pc::KeyEvent{'-', 0});
      return Feed(in, now_us);
    case State::kCsi:
      // An escape sequence ncurses did not know: swallowed up to its final byte.
      if (!in.key_code && in.value >= 0x20 && in.value <= 0x3F) {
        // Each parameter byte renews the deadline, so a long sequence arriving slowly is still
        // swallowed whole.
        deadline_ = now_us + 4 * burst_us_;
        return;
      }
      Enter(State::kIdle, now_us, 0);
      if (!in.key_code && in.value >= 0x40 && in.value <= 0x7E) return;
      return Feed(in, now_us);
    case State::kSs3:
      Enter(State::kIdle, now_us, 0);
      if (!in.key_code && in.value >= 0x20 && in.value <= 0x7E) return;
      // Esc and O together are also how a terminal sends Alt-O, so that is the reading when no
      // printable character follows.
      Emit(*bios::Alt('O'));
      return Feed(in, now_us);
  }
}

void KeyDecoder::FeedEsc(TermInput in, uint64_t now_us) {
  // The burst test and esc_us must be taken before Enter overwrites since_us_ with the present
  // time.
  const bool burst = now_us - since_us_ <= burst_us_;
  const uint64_t esc_us = since_us_;
  Enter(State::kIdle, now_us, 0);
  if (in.key_code) {
    auto key = Plain(in);
    if (!key) return;
    // F1 (3Bh) gives AltF(1) and F7 (41h) AltF(7), whether or not it came in a burst. F8 to F10 go
    // on below as ordinary keys.
    if (key->ch == 0 && key->scan >= 0x3B && key->scan <= 0x41) {  // Esc F1..F7
      Emit(bios::AltF(key->scan - 0x3A));
      return;
    }
    if (key == bios::kShiftTab) return Emit(*key);
    if (!burst) Emit(bios::kEsc);  // typed one after the other; together it is Alt + key
    Emit(*key);
    return;
  }
  char32_t c = in.value;
  if (c == 0x1B) return Enter(State::kEscEsc, now_us, window_us_);
  if (c == 0x09) return Emit(bios::kShiftTab);
  if (c == '-') return Enter(State::kEscMinus, now_us, window_us_);
  // Only a burst opens a sequence; typed slowly, Esc and '[' are two keys. The wait counts from
  // the Esc, not from this character.
  if (burst && c == '[') return Enter(State::kCsi, esc_us, 4 * burst_us_);
  if (burst && c == 'O') return Enter(State::kSs3, esc_us, 4 * burst_us_);
  // A letter is Alt + letter only when it comes with the Esc, as a terminal sends it: the
  // operator who types Esc and then a controller command ("C DL1ABC") means both keys. The
  // second way in for Alt + letter is Esc Esc letter.
  if (c < 0x80 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
    if (burst) return Emit(*bios::Alt(static_cast<char>(c)));
    Emit(bios::kEsc);
    return EmitPlain(in);
  }
  if (c >= '0' && c <= '9') {
    if (burst) return Emit(*bios::Alt(static_cast<char>(c)));
    return Emit(bios::F(c == '0' ? 10 : static_cast<int>(c - '0')));
  }
  // Anything else: Alt + it means nothing to a PC program, Esc then it is both keys.
  if (burst) return;
  Emit(bios::kEsc);
  EmitPlain(in);
}

// The state is saved and reset first, then the keys held back are emitted as typed. An unfinished
// kCsi sequence yields nothing.
void KeyDecoder::Tick(uint64_t now_us) {
  if (state_ == State::kIdle || now_us < deadline_) return;
  State was = state_;
  Enter(State::kIdle, now_us, 0);
  switch (was) {
    case State::kEsc: Emit(bios::kEsc); break;
    case State::kEscEsc: Emit(bios::kEsc); Emit(bios::kEsc); break;
    case State::kEscMinus: Emit(bios::kEsc); Emit(pc::KeyEvent{'-', 0}); break;
    case State::kSs3: Emit(*bios::Alt('O')); break;
    case State::kCsi: case State::kIdle: break;
  }
}

uint64_t KeyDecoder::Deadline() const { return deadline_; }

std::optional<pc::KeyEvent> KeyDecoder::Pop() {
  if (out_.empty()) return std::nullopt;
  pc::KeyEvent k = out_.front();
  out_.pop_front();
  return k;
}

}  // namespace hostreal
