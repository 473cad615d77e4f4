#include "pc/keyboard.h"

#include "pc/internal.h"

namespace pc {
namespace {

// The BIOS keyboard buffer: a ring of keystrokes. Keys beyond its size wait in the host.
constexpr int kBufferSize = 16;
KeyEvent g_buffer[kBufferSize];
int g_head = 0, g_count = 0;
int g_pending_scan = -1;  // the second half of an extended key, once ReadKey gave its 0

// How long ReadKey waits on the host before it looks again.
constexpr uint64_t kReadKeyWaitUs = 1000 * 1000;

}  // namespace

namespace internal {

void ResetKeyboard() {
  g_head = g_count = 0;
  g_pending_scan = -1;
}

void KeyboardGlobals(GlobalState& each) {
  each(g_buffer);
  each(g_head);
  each(g_count);
  each(g_pending_scan);
}

void FillKeyboard() {
  Host& h = host();
  while (g_count < kBufferSize) {
    std::optional<KeyEvent> key = h.PollKey();
    if (!key) break;
    g_buffer[(g_head + g_count) % kBufferSize] = *key;
    ++g_count;
  }
}

bool KeyWaiting() { return g_count > 0 || g_pending_scan >= 0; }

}  // namespace internal

bool KeyPressed() {
  host().StatusPolled();
  internal::BusMayHaveChanged();
  Service();
  internal::CheckEnd();
  // A key that comes in a held pause ends it: it is there once the pause lets it through.
  if (internal::KeyWaiting()) internal::SitOutPause();
  return internal::KeyWaiting();
}

uint8_t ReadKey() {
  if (g_pending_scan >= 0) {
    uint8_t scan = static_cast<uint8_t>(g_pending_scan);
    g_pending_scan = -1;
    return scan;
  }
  internal::SitOutPause();
  for (;;) {
    Service();
    internal::CheckEnd();
    if (g_count > 0) break;
    internal::WaitHost(host().NowUs() + kReadKeyWaitUs);
  }
  KeyEvent key = g_buffer[g_head];
  g_head = (g_head + 1) % kBufferSize;
  --g_count;
  if (key.ch == 0) {
    g_pending_scan = key.scan;
    return 0;
  }
  return key.ch;
}

}  // namespace pc
