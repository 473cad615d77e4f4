// Bytes koba writes to the terminal: while text scrolls through the receive window (one
// presentation per received character, as at the controller's air speed, and one per 16
// characters, as at 9600 baud), and for full-screen changes. Each figure is compared, in the
// same run, with what ncurses writes when every cell of the screen is handed to it at each
// presentation. Usage: bench_terminal_bytes [TERM] (default xterm-256color).
#include <cstdio>
#include <cstdlib>
#include <string>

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

  std::printf("terminal %s, 80 x 25; koba hands ncurses the changed cells, 'whole screen' hands "
              "it every cell\n\n",
              term);
  std::printf("%-44s %10s %10s %9s\n", "", "koba", "whole", "ratio");
  Print({"first screen", double(start_ours), double(start_whole)}, "bytes");
  Print(per_char, "bytes per received character");
  Print(per_16, "bytes per received character");
  Print(full, "bytes per change");
  std::printf("\ngoal: ratio <= 1.1\n");
  ours.screen.Stop();
  whole.screen.Stop();
  pc::Detach();
  return 0;
}
