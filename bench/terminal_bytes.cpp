// Bytes koba writes to the terminal: while text scrolls through the receive window (one
// presentation per received character, as at the controller's air speed, and one per 16
// characters, as at 9600 baud), and for full-screen changes. Each figure is compared, in the
// same run, with what ncurses writes when every cell of the screen is handed to it at each
// presentation. Then a stream at the line rate as the real host presents it (its pacer on a
// virtual clock): bytes per received character, how late a character is shown at worst, and
// how soon a key's echo is shown. Usage: bench_terminal_bytes [TERM] (default xterm-256color).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/terminal/present_pacer.h"
#include "host/terminal/screen.h"
#include "terminal_sink.h"
#include "host/test/test_host.h"
#include "pc/console.h"
#include "pc/video.h"

namespace {

using bench::Open;
using bench::Sink;
using bench::Traffic;

void Layout() {
  pc::con::TextMode(pc::con::kCO80);
  pc::con::TextAttr = 0x20;
  pc::con::ClrScr();
  pc::con::Window(2, 2, 79, 17);
  pc::con::TextAttr = 0x70;
  pc::con::ClrScr();
  pc::con::Window(2, 19, 79, 23);
  pc::con::TextAttr = 0x1F;
  pc::con::ClrScr();
  pc::con::Window(1, 1, 80, 25);
  pc::con::TextAttr = 0x4F;
  pc::con::GotoXY(1, 25);
  pc::con::Write(" PACTOR  Standby   DL1ABC                          F1 Help   Alt-X End        ");
}

struct Paced {
  double bytes_per_char = 0;
  uint64_t worst_late_us = 0, worst_echo_us = 0;
};

// A stream of text handled a character every char_us, as the program handles it (each
// character written into the receive window, the cursor back in the transmit window), and
// presented as the real host presents it (its pacer on a virtual clock); every 500th character
// a key is typed and echoed.
Paced StreamAsPresented(Sink& sink, const std::string& text, uint64_t char_us) {
  Layout();
  sink.screen.Present(pc::video(), 1);
  hostreal::PresentPacer pacer;
  Paced out;
  uint64_t now = 1, first_unshown = 0, key_at = 0;
  bool unshown = false, key_waiting = false;
  int rx_x = 1, rx_y = 1, tx_x = 1;
  auto show = [&](uint64_t at) {
    sink.screen.Present(pc::video(), at);
    pacer.Shown(at);
    if (unshown) out.worst_late_us = std::max(out.worst_late_us, at - first_unshown);
    if (key_waiting) out.worst_echo_us = std::max(out.worst_echo_us, at - key_at);
    unshown = key_waiting = false;
  };
  // What the host does at each wait of the program.
  auto look = [&](bool key) {
    if (!pacer.Pending() || key) {
      if (sink.screen.Differs(pc::video(), now))
        pacer.Changed(now, key);
      else
        unshown = false;  // nothing that shows has changed
    }
    if (pacer.Due(now)) show(now);
  };
  const long from = sink.Bytes();
  for (size_t i = 0; i < text.size(); ++i) {
    now = 1 + i * char_us;
    if (pacer.Pending() && pacer.DueUs() <= now) show(pacer.DueUs());  // the host wakes then
    pc::con::Window(2, 2, 79, 17);
    pc::con::TextAttr = 0x70;
    pc::con::GotoXY(rx_x, rx_y);
    pc::con::Write(text[i]);
    rx_x = pc::con::WhereX();
    rx_y = pc::con::WhereY();
    pc::con::Window(2, 19, 79, 23);
    pc::con::TextAttr = 0x1F;
    pc::con::GotoXY(tx_x, 1);
    if (!unshown) first_unshown = now;
    unshown = true;
    look(false);
    if (i % 500 == 250) {
      pc::con::Write('k');
      tx_x = tx_x % 70 + 1;
      key_at = now;
      key_waiting = true;
      look(true);
    }
  }
  if (pacer.Pending()) show(std::max(now, pacer.DueUs()));
  out.bytes_per_char = double(sink.Bytes() - from) / double(text.size());
  return out;
}

struct Row {
  const char* what;
  double ours, whole;
};

void Print(const Row& r, const char* unit) {
  std::printf("%-44s %10.1f %10.1f %8.3fx  %s\n", r.what, r.ours, r.whole,
              r.whole > 0 ? r.ours / r.whole : 0.0, unit);
}

}  // namespace

int main(int argc, char** argv) {
  const char* term = argc > 1 ? argv[1] : "xterm-256color";
  setenv("LINES", "25", 1);
  setenv("COLUMNS", "80", 1);
  testhost::TestHost host;
  host.Attach();
  Sink ours, whole;
  if (!Open(ours, term, false) || !Open(whole, term, true)) return 1;
  auto present = [&] {
    ours.screen.Present(pc::video());
    whole.screen.Present(pc::video());
  };

  Layout();
  present();
  const long start_ours = ours.Bytes(), start_whole = whole.Bytes();

  // Text scrolling through the receive window.
  const std::string text = Traffic(20000);
  pc::con::Window(2, 2, 79, 17);
  pc::con::TextAttr = 0x70;
  long o0 = ours.Bytes(), w0 = whole.Bytes();
  for (char c : text) {
    pc::con::Write(c);
    present();
  }
  Row per_char{"scrolling, a presentation per character", double(ours.Bytes() - o0) / text.size(),
               double(whole.Bytes() - w0) / text.size()};
  o0 = ours.Bytes();
  w0 = whole.Bytes();
  for (size_t i = 0; i < text.size(); ++i) {
    pc::con::Write(text[i]);
    if (i % 16 == 15) present();
  }
  Row per_16{"scrolling, a presentation per 16 characters", double(ours.Bytes() - o0) / text.size(),
             double(whole.Bytes() - w0) / text.size()};

  // Full-screen changes: two different pages in turn (a help screen over the main screen).
  pc::con::Window(1, 1, 80, 25);
  const int changes = 200;
  o0 = ours.Bytes();
  w0 = whole.Bytes();
  for (int i = 0; i < changes; ++i) {
    pc::con::TextAttr = (i % 2) ? 0x1F : 0x70;
    pc::con::ClrScr();
    for (int row = 1; row <= 24; ++row) {
      pc::con::GotoXY(1 + (i % 2) * 3, row);
      pc::con::Write(text.substr(static_cast<size_t>(row * 61 + i * 7) % 10000, 70));
    }
    present();
  }
  Row full{"full-screen change", double(ours.Bytes() - o0) / changes,
           double(whole.Bytes() - w0) / changes};

  const Paced line_rate = StreamAsPresented(ours, text, 1042);
  const Paced char_delay = StreamAsPresented(ours, text, 10000);


  std::printf("terminal %s, 80 x 25; koba writes the changed cells itself, 'whole' hands ncurses "
              "every cell\n\n",
              term);
  std::printf("%-44s %10s %10s %9s\n", "", "koba", "whole", "ratio");
  Print({"first screen", double(start_ours), double(start_whole)}, "bytes");
  Print(per_char, "bytes per received character");
  Print(per_16, "bytes per received character");
  Print(full, "bytes per change");
  std::printf("\ngoal: ratio <= 1.1\n");
  auto print_paced = [](const char* what, const Paced& p) {
    std::printf("\n%s:\n", what);
    std::printf("  %-42s %6.1f  bytes per received character\n", "written to the terminal",
                p.bytes_per_char);
    std::printf("  %-42s %6.1f  ms\n", "a received character shown at the latest",
                double(p.worst_late_us) / 1000.0);
    std::printf("  %-42s %6.1f  ms\n", "a key's echo shown at the latest",
                double(p.worst_echo_us) / 1000.0);
  };
  print_paced("a stream at the line rate (9600 Bd), as the real host presents it", line_rate);
  print_paced("the same text handled at the designed character delay (10 ms)", char_delay);
  std::printf("\ngoal: at most 3 bytes per received character at the line rate and 6 at the "
              "character delay, none shown later than 60 ms, a key's echo within a frame (16.7 ms)\n");
  ours.screen.Stop();
  whole.screen.Stop();
  pc::Detach();
  return 0;
}
