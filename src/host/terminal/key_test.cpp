/*
 * Shows on screen each piece of raw terminal input and the keys a KeyDecoder makes of it. The loop
 * sleeps in poll() until the keyboard, a signal or the decoder's deadline wakes it, feeds what the
 * screen has read to the decoder, lets expired escapes run out with Tick, then pops the finished
 * keys. Both halves go into one bounded log, which is redrawn on every pass.
 */
#include "host/terminal/key_test.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "host/posix/real_clock.h"
#include "host/terminal/posix_signals.h"
#include "host/terminal/real_host.h"
#include "host/terminal/screen.h"

namespace hostreal {
namespace {

std::string DescribeInput(const Screen& screen, const TermInput& in) {
  char buf[64];
  if (in.key_code) return "key " + screen.DescribeKeyCode(static_cast<int>(in.value));
  uint32_t c = in.value;
  if (c == 0x1B) return "Esc (1Bh)";
  if (c < 0x20) {
    std::snprintf(buf, sizeof buf, "control character ^%c (%02Xh)", static_cast<char>(c + '@'), c);
  } else if (c == 0x7F) {
    std::snprintf(buf, sizeof buf, "DEL (7Fh)");
  } else if (c < 0x7F) {
    std::snprintf(buf, sizeof buf, "character '%c' (%02Xh)", static_cast<char>(c), c);
  } else {
    std::snprintf(buf, sizeof buf, "character U+%04X", c);
  }
  return buf;
}

std::string DescribeKey(const pc::KeyEvent& key) {
  char buf[32];
  std::snprintf(buf, sizeof buf, " (character %02Xh, scan code %02Xh)", key.ch, key.scan);
  return KeyName(key) + buf;
}

}  // namespace

// The handlers go in before the screen starts and come out after it stops, so a crash in between
// still restores the terminal. A failed start returns 1, an ordinary end 0.
int RunKeyTest(unsigned escape_window_ms) {
  signals::Install(&Screen::EmergencyRestore);
  Screen screen;
  Screen::Options so;
  so.no_color = true;
  std::string error;
  if (!screen.Start(so, error)) {
    signals::Uninstall();
    std::fprintf(stderr, "koba: %s\n", error.c_str());
    return 1;
  }
  KeyDecoder decoder(screen.BuildKeyTable(), uint64_t{escape_window_ms} * 1000,
                     RealHost::kBurstUs);
  const char* term = std::getenv("TERM");
  std::deque<std::string> log;
  // The log is drawn from row 3, so LINES - 4 entries leave the bottom row free: 24 lines hold 20
  // entries. A tiny window still keeps one.
  auto add = [&](std::string line) {
    log.push_back(std::move(line));
    while (static_cast<int>(log.size()) > std::max(1, LINES - 4)) log.pop_front();
  };
  auto draw = [&] {
    werase(stdscr);
    mvwaddstr(stdscr, 0, 0, "koba key test: press keys to see what the terminal sends and what koba makes of it.");
    char head[160];
    std::snprintf(head, sizeof head, "TERM=%s, escape window %u ms. Type q twice to end.",
                  term ? term : "(unset)", escape_window_ms);
    mvwaddstr(stdscr, 1, 0, head);
    int row = 3;
    for (const auto& line : log) mvwaddnstr(stdscr, row++, 0, line.c_str(), COLS);
    wnoutrefresh(stdscr);
    doupdate();
  };
  curs_set(0);
  draw();
  bool last_q = false, done = false;
  while (!done && signals::EndSignal() == 0) {
    uint64_t now = hostposix::MonotonicUs();
    uint64_t deadline = decoder.Deadline();
    // With no escape pending the wait is unlimited. Otherwise microseconds are rounded up, so 1 us
    // left gives 1 ms; rounding down would spin on zero timeouts until the deadline.
    int timeout = -1;
    if (deadline != KeyDecoder::kNever)
      timeout = deadline > now ? static_cast<int>((deadline - now + 999) / 1000) : 0;
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signals::WakeFd(), POLLIN, 0}};
    poll(fds, 2, timeout);
    signals::DrainWake();
    if (signals::TakeResize()) screen.Resize();
    TermInput in;
    while (screen.Read(in)) {
      add("terminal sent " + DescribeInput(screen, in));
      decoder.Feed(in, hostposix::MonotonicUs());
    }
    decoder.Tick(hostposix::MonotonicUs());
    while (auto key = decoder.Pop()) {
      add("    koba makes " + DescribeKey(*key));
      // Decoded keys are compared, so another key between the two q's starts the count again.
      bool q = key->ch == 'q';
      if (q && last_q) done = true;
      last_q = q;
    }
    draw();
  }
  screen.Stop();
  signals::Uninstall();
  return 0;
}

}  // namespace hostreal
