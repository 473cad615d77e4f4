// Paging through a full 64 KB scrollback buffer: PgUp from the newest line to the oldest and PgDn
// back. Prints the time per page move on the test host, and with the real presenter writing to a
// terminal stream, with the bytes a page move writes to the terminal against what ncurses writes
// when it is handed the whole screen at each move. Also the time to store a received byte.
// Usage: bench_scrollback_pages [TERM] (default xterm-256color).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "config/settings.h"
#include "files/scrollback.h"
#include "host/terminal/screen.h"
#include "host/test/keys.h"
#include "host/test/test_host.h"
#include "screen/text_windows.h"
#include "screen/video.h"
#include "terminal_sink.h"

namespace {

using Clock = std::chrono::steady_clock;

using bench::Sink;
using bench::Traffic;

// The test host, presenting on two terminal streams when asked to: koba's presenter (changed
// cells only) and ncurses handed every cell.
class PresentingHost : public testhost::TestHost {
 public:
  Sink* ours = nullptr;
  Sink* whole = nullptr;
  void Present(pc::Video& video) override {
    if (!ours) return TestHost::Present(video);
    ours->screen.Present(video);
    whole->screen.Present(video);
  }
};

struct Result {
  int moves = 0;
  double us_per_move = 0;
  double ours_bytes = 0, whole_bytes = 0, first_screen = 0;
};

// Fills a 64 KB buffer, then pages to the oldest line and back to the newest.
Result PageThrough(const char* term, bool present) {
  PresentingHost host;
  Sink ours, whole;
  if (present && (!bench::Open(ours, term, false) || !bench::Open(whole, term, true))) std::exit(1);
  Result result;
  long ours_start = 0, whole_start = 0;
  Clock::time_point start;
  host.Run([&] {
    koba::DefaultSettings();
    koba::DetectVideo();
    koba::ChooseColourSet();
    koba::Settings.ScrollbackSize = 65535;
    koba::Settings.DisplayTime = 1;
    koba::Settings.SignalKind = 'n';
    koba::DrawLayout();
    koba::ScrollbackAlloc();
    const std::string text = Traffic(70000);
    for (char c : text) koba::ScrollbackStore(static_cast<uint8_t>(c));
    // The lines held (no line is long enough for a soft break), and the pages above the first.
    const std::string held = text.substr(text.size() - koba::Count);
    const int lines = static_cast<int>(std::count(held.begin(), held.end(), '\n')) + 1;
    const int rows = koba::SeparatorRow - 2;
    const int pages = (lines - rows + rows - 1) / rows;
    if (present) {
      host.ours = &ours;
      host.whole = &whole;
      host.Present(pc::video());
      result.first_screen = double(ours.Bytes());
      ours_start = ours.Bytes();
      whole_start = whole.Bytes();
    }
    uint64_t t = host.NowMs() + 1;
    // Up to the oldest line, then down to the newest.
    for (int i = 0; i < pages; ++i) host.PressAt(t++, testhost::keys::kPgUp);
    for (int i = 0; i < pages; ++i) host.PressAt(t++, testhost::keys::kPgDn);
    host.PressAt(t + 10, testhost::keys::kEsc);
    result.moves = 2 * pages;
    start = Clock::now();
    koba::ScrollbackView();
  });
  double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  result.us_per_move = us / result.moves;
  if (present) {
    result.ours_bytes = double(ours.Bytes() - ours_start) / result.moves;
    result.whole_bytes = double(whole.Bytes() - whole_start) / result.moves;
    host.ours = host.whole = nullptr;
    ours.screen.Stop();
    whole.screen.Stop();
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const char* term = argc > 1 ? argv[1] : "xterm-256color";
  setenv("LINES", "25", 1);
  setenv("COLUMNS", "80", 1);

  // Storing: a byte at a time into a full buffer.
  double ns_per_byte = 0;
  {
    testhost::TestHost host;
    host.Run([&] {
      koba::DefaultSettings();
      koba::Settings.ScrollbackSize = 65535;
      koba::ScrollbackAlloc();
      const std::string text = Traffic(1 << 20);
      auto start = Clock::now();
      for (char c : text) koba::ScrollbackStore(static_cast<uint8_t>(c));
      ns_per_byte = std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
                    double(text.size());
      koba::ScrollbackFree();
    });
  }

  Result bare = PageThrough(term, false);
  Result shown = PageThrough(term, true);

  std::printf("scrollback buffer of 65535 bytes, full; terminal %s, 80 x 25\n\n", term);
  std::printf("storing a received byte                      %10.1f ns\n", ns_per_byte);
  std::printf("page moves, PgUp to the oldest line and back %10d\n", bare.moves);
  std::printf("time per page move, test host                %10.1f us\n", bare.us_per_move);
  std::printf("time per page move, with the real presenter  %10.1f us\n", shown.us_per_move);
  std::printf("\nterminal bytes                                    koba      whole    ratio\n");
  std::printf("per page move                                %10.1f %10.1f %8.3fx\n",
              shown.ours_bytes, shown.whole_bytes,
              shown.whole_bytes > 0 ? shown.ours_bytes / shown.whole_bytes : 0.0);
  std::printf("one screen's worth (the first screen)        %10.1f\n", shown.first_screen);
  std::printf("\ngoal: a page move within a screen's worth of bytes, no more than ncurses "
              "handed the whole screen (ratio <= 1)\n");
  return 0;
}
