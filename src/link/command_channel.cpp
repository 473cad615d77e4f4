// The command channel: paced sending to the controller, line-end normalisation of what it
// sends back, the flush that discards unwanted echoes and prompts, and the controller page.
#include "link/command_channel.h"

#include <algorithm>
#include <optional>

#include "config/settings.h"
#include "link/controller.h"
#include "link/serial_port.h"
#include "pc/bus.h"
#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/state.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace koba {

bool LineFeedDue = false;
uint16_t FlushPause = 170;
bool StatusAskedSinceCommand = true;

namespace {
constexpr uint8_t kLF = 10, kCR = 13;
constexpr size_t kMaxText = 255;

// A controller page (its help, its logbook) is taken as long as the controller keeps talking:
// its answer may take this long to begin, and the page ends only after this long without a
// byte, so that a slow controller, or one that pauses between its lines, is not cut short,
// and a silent one holds the page for two seconds at most.
constexpr unsigned kPageAnswerMs = 2000;
constexpr unsigned kPageQuietMs = 500;

// Whether controller input is waiting or arrives within ms. It sleeps until a byte arrives;
// while a key waits (which would end every sleep at once) it looks every character delay.
bool InputWithin(unsigned ms) {
  const uint64_t end = pc::Millis() + ms;
  while (!CharReady()) {
    const uint64_t now = pc::Millis();
    if (now >= end) return false;
    const unsigned left = static_cast<unsigned>(end - now);
    if (pc::KeyPressed())
      pc::Delay(std::min<unsigned>(left, std::max<unsigned>(Settings.CharDelay, 1)));
    else
      pc::WaitEvent(left);
  }
  return true;
}

}  // namespace

void SendQueued() {
  uint8_t b;
  while (SendQueuedByte(b)) pc::Delay(b == kCR ? Settings.LineDelay : Settings.CharDelay);
}

namespace {

// SendChar(c), followed in a text by a further wait of `text_delay` ms: the two waits are one,
// as nothing happens between them.
bool SendPaced(uint8_t c, std::optional<unsigned> text_delay) {
  if (c == kLF) {  // the controller ends its lines itself
    if (text_delay) pc::Delay(*text_delay);
    return true;
  }
  SendQueued();  // what waited since an XOFF goes first
  // A status request the controller will not take now is not kept for later: the next poll
  // asks again, so XON never releases a burst of them.
  const bool held = c == ptc::StatusRequest && !TransmitAllowed();
  const bool taken = held || PutByte(c);
  if (c == ptc::StatusRequest && !held && taken) StatusAskedSinceCommand = true;
  const unsigned ms = (c == kCR ? Settings.LineDelay : Settings.CharDelay) + text_delay.value_or(0);
  // The answer to a status request is read after the request's delay; it waits in the host
  // meanwhile when the ring has room for all the line can bring, and costs no wake-up.
  if (c == ptc::StatusRequest && RingHasRoomFor(ms))
    pc::PauseForKey(ms, 0, 0);
  else
    pc::Delay(ms);
  return taken;
}

}  // namespace

bool SendChar(uint8_t c) { return SendPaced(c, std::nullopt); }

void SendText(const std::string& s) {
  const size_t n = s.size() < kMaxText ? s.size() : kMaxText;
  // A text that the transmit queue cannot hold whole is not begun, so that the controller
  // never gets half a command; an LF and a status request are never kept there.
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i)
    if (s[i] != static_cast<char>(kLF) && s[i] != ptc::StatusRequest) ++kept;
  if (TransmitRoom() < kept) {
    ShowError(TransmitQueueFull);
    return;
  }
  for (size_t i = 0; i < n; ++i) SendPaced(static_cast<uint8_t>(s[i]), Settings.CharDelay);
}

uint8_t ReadChar() {
  uint8_t c;
  if (LineFeedDue) {
    c = kLF;
  } else {
    c = GetByte();
    if (c == kLF) c = 0;  // every CR brings its own LF
  }
  LineFeedDue = c == kCR;
  return c;
}

bool CharReady() { return InputCount() > 0 || LineFeedDue; }

void FlushInput(unsigned limit_ms) {
  // Nothing the controller sends during the pause reaches the ring; the first read lets
  // interrupts in again, and what arrives from then on is thrown away pass by pass until a
  // whole character delay goes by without a byte.
  const uint64_t end = pc::Millis() + limit_ms;
  pc::disable();
  // With interrupts off nothing can reach the ring during the pause: it is one sleep that only
  // a key ends.
  CursorOff();
  pc::PauseForKey(0, FlushPause, 0);
  ClearInput();
  do {
    ClearInput();
    ReadChar();
    pc::Delay(Settings.CharDelay);
  } while (CharReady() && (limit_ms == 0 || pc::Millis() < end));
  pc::enable();
}

void ShowControllerPage() {
  GotoColRow(2, 2);
  WriteText(" \r\n");
  bool more = InputWithin(kPageAnswerMs);
  while (more) {
    while (CharReady()) {
      const uint8_t c = ReadChar();
      if ((c >= 32 && c <= 127) || c == kCR || c == kLF) WriteText(std::string(1, static_cast<char>(c)));
      // Every line starts one column in: the blank goes after the LF that follows each CR, since
      // written after the CR it would take the place of the line's first character.
      if (c == kLF) WriteText(" ");
      pc::Delay(c == kCR ? Settings.LineDelay : Settings.CharDelay);
    }
    more = InputWithin(kPageQuietMs);
  }
  WriteText("Any key please");
}

void CommandChannelGlobals(pc::GlobalState& each) {
  each(LineFeedDue);
  each(FlushPause);
  each(StatusAskedSinceCommand);
}

}  // namespace koba
