// A terminal program receiving a long text from the controller, measured from outside: the real
// binary on a pseudo-terminal of 80 x 25 as its terminal, and on a second pseudo-terminal the
// controller stand-in (the model ptcsim serves) as its serial device. Once the program is
// ready (koba: past the title and the controller set-up, in standby), four measurements:
//   idle    - its CPU and wake-ups for a while, with nothing received and no key;
//   keys    - keys typed one at a time: how soon each reaches the wire, and (koba) its echo;
//   paced   - a text of words as received over the air, at the line rate (9600 Bd, a byte
//             every 1.04 ms, held while the program says XOFF);
//   burst   - the same text, handed to the line at once (as a long answer of the controller
//             that waits in the device's buffer).
// Figures: CPU per 1000 received characters and wake-ups (from the first character fed until
// the program last drew), bytes written to the terminal per received character, how late a
// received character is shown at worst (from the moment the program had it: at the line rate
// with no character delay that is when it arrived), peak RSS;
// and what the paced run's wake-ups alone cost at this machine's price of a bare timed wake-up,
// the floor that no program waking as often goes below.
// koba runs with the built-in CharDelay 10 and with CharDelay 0; picocom and minicom, where
// installed, are fed the same text by the same stand-in.
// Usage: bench_receive [KOBA_BINARY [CHARACTERS [RUNS]]] (default: the koba next to this program,
// 3000 characters, the runs koba10,koba0,picocom,minicom). With BENCH_DUMP=FILE, what each program
// wrote to its terminal goes to FILE.paced and FILE.burst, each read after a line "[@ms]" (from
// the start of the text), with the status polls and replies among them, and each character
// shown late is named on standard error.
// BENCH_BURST_ONLY=SECONDS measures the burst alone, that long after its phase line names the
// program's pid (to attach a profiler); BENCH_BURST_PIECE=N hands the burst over in pieces of N
// characters, 200 ms apart (a long text as many bursts that each fit the program's receive ring);
// BENCH_BURSTS=N measures the burst N times (5 unless told), its median the figure.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "koba_path.h"
#include "program/ini_fixture.h"
#include "ptcsim/realtime.h"
#include "text_shown.h"
#include "terminal_sink.h"

namespace {

uint64_t NowUs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

constexpr uint64_t kByteUs = 1042;  // 10 bits at 9600 Bd
constexpr uint64_t kPieceGapUs = 200000;

struct Usage {
  double cpu_s = 0;
  long wakeups = 0;
};

// Every thread's time on a CPU (the scheduler's nanoseconds) and its voluntary switches.
Usage Sample(pid_t pid) {
  Usage u;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(tasks.c_str());
  if (!d) return u;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream sched(tasks + "/" + e->d_name + "/schedstat");
    unsigned long long ns = 0;
    if (sched >> ns) u.cpu_s += double(ns) * 1e-9;
    std::ifstream status(tasks + "/" + e->d_name + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) u.wakeups += std::stol(line.substr(24));
  }
  closedir(d);
  return u;
}

long PeakRssKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

struct Session {
  pid_t pid = -1;
  int term = -1;   // the program's terminal (master side)
  int line = -1;   // the controller's side of the serial line
  int line_slave = -1;
  std::string line_path;
  std::optional<ptcsim::RealtimeController> ptc;
  std::optional<uint8_t> ptc_pending;

  // What the program wrote to its terminal.
  long term_bytes = 0;
  uint64_t last_term_us = 0;
  std::string screen_tail;  // the last few kB, to look for a text
  bench::TerminalScreen screen;
  bench::TextShown* shown = nullptr;  // the text being fed, while its showing is followed
  // While a received text is measured: the program's usage as it was when it last wrote to
  // its terminal.
  bool sample_output = false;
  Usage at_output;

  // Bytes from the program on the line, with their times (0x1E polls and flow control apart).
  std::vector<std::pair<uint8_t, uint64_t>> wire;
  long polls = 0;
  uint64_t last_poll_us = 0;
  bool polling = false;  // two polls within 1.5 s: the main loop's, not the set-up's one request
  bool held = false;  // the program said XOFF

  // The text being fed.
  std::string feed;
  size_t fed = 0;
  uint64_t next_feed_us = 0;
  bool paced = true;
  size_t piece = 0;  // not paced: handed over in pieces of this many bytes, kPieceGapUs apart
  std::vector<uint64_t> fed_at;  // when each byte of the feed went onto the line
  FILE* dump = nullptr;
  uint64_t dump_t0 = 0;
  std::vector<uint64_t> replies_at;  // when each status reply was sent
};

void Service(Session& s, uint64_t until_us, const std::function<bool()>& done = nullptr) {
  for (;;) {
    uint64_t now = NowUs();
    // The stand-in's own output, at its pace.
    for (;;) {
      if (!s.ptc_pending) s.ptc_pending = s.ptc->Read();
      if (!s.ptc_pending) break;
      if (write(s.line, &*s.ptc_pending, 1) != 1) break;
      if (*s.ptc_pending == 0x1E) s.replies_at.push_back(now);
      if (*s.ptc_pending == 0x1E && s.dump) std::fprintf(s.dump, "\n[reply @%.1f fed %zu]", (double(now) - double(s.dump_t0)) / 1000.0, s.fed);
      s.ptc_pending.reset();
    }
    // The text, never inside an answer of the stand-in (a status request's reply is two bytes
    // in a row).
    const uint64_t ptc_next = s.ptc->NextEventUs();
    const bool ptc_busy = s.ptc_pending || ptc_next <= 2 * kByteUs;
    const bool pieces = !s.paced && s.piece > 0;
    while (s.fed < s.feed.size() && !s.held && !ptc_busy &&
           ((!s.paced && !pieces) || now >= s.next_feed_us)) {
      size_t n = s.paced ? 1 : std::min<size_t>(s.feed.size() - s.fed, 4096);
      if (pieces) n = std::min(n, s.piece - s.fed % s.piece);
      ssize_t w = write(s.line, s.feed.data() + s.fed, n);
      if (w <= 0) break;
      for (ssize_t i = 0; i < w; ++i) s.fed_at.push_back(now);
      s.fed += static_cast<size_t>(w);
      s.next_feed_us = std::max(s.next_feed_us + kByteUs, now);
      if (pieces && s.fed % s.piece == 0) s.next_feed_us = now + kPieceGapUs;
      if (s.paced || (pieces && s.fed % s.piece == 0)) break;
    }
    if ((done && done()) || now >= until_us) return;

    uint64_t next = until_us;
    if (ptc_next != ptcsim::RealtimeController::kNever) next = std::min(next, now + ptc_next);
    if ((s.paced || s.piece > 0) && s.fed < s.feed.size() && !s.held)
      next = std::min(next, s.next_feed_us);
    if (done) next = std::min(next, now + 20000);  // it may come true as time passes
    pollfd fds[2] = {{s.term, POLLIN, 0}, {s.line, POLLIN, 0}};
    if (s.ptc_pending || (!s.paced && s.piece == 0 && s.fed < s.feed.size() && !s.held))
      fds[1].events |= POLLOUT;
    const uint64_t wait = next > now ? next - now : 0;
    timespec ts{static_cast<time_t>(wait / 1000000), static_cast<long>(wait % 1000000) * 1000};
    if (ppoll(fds, 2, &ts, nullptr) <= 0) continue;
    now = NowUs();
    if (fds[0].revents & POLLIN) {
      char buf[8192];
      ssize_t n = read(s.term, buf, sizeof buf);
      if (n > 0) {
        s.term_bytes += n;
        s.last_term_us = now;
        if (s.sample_output) s.at_output = Sample(s.pid);
        s.screen_tail.append(buf, static_cast<size_t>(n));
        if (s.screen_tail.size() > 16384) s.screen_tail.erase(0, s.screen_tail.size() - 8192);
        s.screen.Feed(buf, static_cast<size_t>(n));
        if (s.shown) s.shown->Look(s.screen, now, s.fed);
        if (s.dump) {
          std::fprintf(s.dump, "\n[@%.1f]", (double(now) - double(s.dump_t0)) / 1000.0);
          std::fwrite(buf, 1, static_cast<size_t>(n), s.dump);
        }
      }
    } else if (fds[0].revents & (POLLHUP | POLLERR)) {
      return;  // the program has gone
    }
    if (fds[1].revents & POLLIN) {
      uint8_t buf[256];
      ssize_t n = read(s.line, buf, sizeof buf);
      for (ssize_t i = 0; i < n; ++i) {
        const uint8_t b = buf[i];
        if (b == 0x13) s.held = true;
        if (b == 0x11) {
          s.held = false;
          s.next_feed_us = now;
        }
        if (b == 0x1E) {
          ++s.polls;
          if (s.last_poll_us && now - s.last_poll_us < 1500000) s.polling = true;
          s.last_poll_us = now;
        }
        if (b == 0x1E && s.dump) std::fprintf(s.dump, "\n[poll @%.1f]", (double(now) - double(s.dump_t0)) / 1000.0);
        if (b != 0x11 && b != 0x13 && b != 0x1E) s.wire.push_back({b, now});
        s.ptc->Write(b);
      }
    }
  }
}

bool Start(Session& s, const std::function<std::vector<std::string>(const std::string&)>& argv_of,
           const std::string& dir) {
  char name[128];
  if (openpty(&s.line, &s.line_slave, name, nullptr, nullptr) != 0) return false;
  termios tio{};
  tcgetattr(s.line_slave, &tio);
  cfmakeraw(&tio);
  cfsetispeed(&tio, B9600);
  cfsetospeed(&tio, B9600);
  tcsetattr(s.line_slave, TCSANOW, &tio);
  fcntl(s.line, F_SETFL, fcntl(s.line, F_GETFL) | O_NONBLOCK);
  s.line_path = name;
  s.ptc.emplace(ptcsim::Options{});
  const std::vector<std::string> argv = argv_of(s.line_path);

  struct winsize ws = {};
  ws.ws_row = 25;
  ws.ws_col = 80;
  s.pid = forkpty(&s.term, nullptr, nullptr, &ws);
  if (s.pid < 0) return false;
  if (s.pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("TERM", "xterm-256color", 1);
    setenv("HOME", dir.c_str(), 1);
    setenv("KOBA_SOUND", "off", 1);
    setenv("LANG", "C.UTF-8", 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  fcntl(s.term, F_SETFL, fcntl(s.term, F_GETFL) | O_NONBLOCK);
  return true;
}

void Stop(Session& s, const std::string& quit_keys) {
  if (!quit_keys.empty() && write(s.term, quit_keys.data(), quit_keys.size()) < 0) {
  }
  const uint64_t end = NowUs() + 3000000;
  int status = 0;
  while (waitpid(s.pid, &status, WNOHANG) == 0) {
    if (NowUs() > end) {
      kill(s.pid, SIGKILL);
      waitpid(s.pid, &status, 0);
      break;
    }
    Service(s, NowUs() + 50000);
  }
  close(s.term);
  close(s.line);
  close(s.line_slave);
}

struct Idle {
  double cpu_pct = 0, wakeups_s = 0, polls_s = 0;
};

Idle MeasureIdle(Session& s, double seconds) {
  const long polls = s.polls;
  Usage a = Sample(s.pid);
  Service(s, NowUs() + static_cast<uint64_t>(seconds * 1e6));
  Usage b = Sample(s.pid);
  return {100.0 * (b.cpu_s - a.cpu_s) / seconds, double(b.wakeups - a.wakeups) / seconds,
          double(s.polls - polls) / seconds};
}

struct Keys {
  double wire_p50_ms = 0, wire_p99_ms = 0, wire_max_ms = 0;
  double echo_max_ms = -1;  // -1: not measured
  int lost = 0;
};

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(p * double(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

// Keys one at a time, each a while after the one before: the time until its byte is on the
// wire, and until the program writes to its terminal (the echo).
Keys MeasureKeys(Session& s, int count, bool echo) {
  std::vector<double> wire, echoes;
  Keys k;
  for (int i = 0; i < count; ++i) {
    const char key = i % 2 ? 0x7F : 'x';  // a letter and its Backspace
    Service(s, NowUs() + 150000 + static_cast<uint64_t>(i % 7) * 13000);
    const long term_before = s.term_bytes;
    const size_t wired = s.wire.size();
    const uint64_t at = NowUs();
    if (write(s.term, &key, 1) != 1) break;
    uint64_t echo_at = 0;
    Service(s, at + 500000, [&] {
      if (echo && echo_at == 0 && s.term_bytes != term_before && s.last_term_us >= at)
        echo_at = s.last_term_us;
      return s.wire.size() > wired && (!echo || echo_at != 0);
    });
    if (s.wire.size() > wired)
      wire.push_back(double(s.wire[wired].second - at) / 1000.0);
    else
      ++k.lost;
    if (echo && echo_at) echoes.push_back(double(echo_at - at) / 1000.0);
  }
  k.wire_p50_ms = Percentile(wire, 0.5);
  k.wire_p99_ms = Percentile(wire, 0.99);
  k.wire_max_ms = wire.empty() ? 0 : *std::max_element(wire.begin(), wire.end());
  if (echo) k.echo_max_ms = echoes.empty() ? 0 : *std::max_element(echoes.begin(), echoes.end());
  return k;
}

struct Received {
  double cpu_ms_per_1000 = 0, wakeups_per_1000 = 0, bytes_per_char = 0;
  double late_ms = -1;  // the latest a character was shown after it arrived (-1: not measured)
  size_t matched = 0;
  double seconds = 0;
};

// Feeds `text` (paced or at once) and waits until the program has been quiet for a second.
Received MeasureReceive(Session& s, const std::string& text, bool paced, bool lateness,
                        uint64_t pause_us) {
  s.feed = text;
  s.fed = 0;
  s.paced = paced;
  s.fed_at.clear();
  bench::TextShown shown(text);
  if (lateness) s.shown = &shown;
  s.next_feed_us = NowUs();
  if (getenv("BENCH_DUMP")) s.dump = std::fopen((std::string(getenv("BENCH_DUMP")) + (paced ? ".paced" : ".burst")).c_str(), "wb");
  const long bytes0 = s.term_bytes;
  const uint64_t t0 = NowUs();
  s.dump_t0 = t0;
  Usage a = Sample(s.pid);
  // Quiet: everything fed, and nothing drawn for a second. What the text cost is what the
  // program had used when it last drew: the quiet second after it is standby (the idle figures
  // give what that costs), not work for the text.
  s.at_output = a;
  s.sample_output = true;
  Service(s, t0 + 600000000, [&] {
    const uint64_t now = NowUs();
    return s.fed == s.feed.size() && now > s.last_term_us + 1000000 && now > t0 + 1000000;
  });
  s.sample_output = false;
  const Usage b = s.at_output;
  s.shown = nullptr;
  if (s.dump) std::fclose(s.dump);
  s.dump = nullptr;
  Received r;
  r.seconds = double(NowUs() - t0) / 1e6;
  const double n = double(text.size());
  r.cpu_ms_per_1000 = 1e6 * (b.cpu_s - a.cpu_s) / n;
  r.wakeups_per_1000 = 1000.0 * double(b.wakeups - a.wakeups) / n;
  r.bytes_per_char = double(s.term_bytes - bytes0) / n;
  if (lateness) {
    // Each character of the text (blanks apart): when it was first on the screen. A status
    // reply holds what comes after it for the designed pause (FlushPause, 170 ms, and a
    // CharDelay): a character arrives for the program when it has arrived and that is over.
    size_t reply = 0;
    uint64_t late = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      if (static_cast<unsigned char>(text[i]) <= 0x20) continue;
      const uint64_t at = shown.ShownAt(i);
      if (at == 0) break;
      uint64_t arrived = s.fed_at[i];
      while (reply + 1 < s.replies_at.size() && s.replies_at[reply + 1] <= arrived) ++reply;
      if (reply < s.replies_at.size() && s.replies_at[reply] <= arrived)
        arrived = std::max(arrived, s.replies_at[reply] + pause_us);
      if (getenv("BENCH_DUMP") && at > arrived + 60000)
        std::fprintf(stderr, "late: #%zu fed %+.1f ms, reply %+.1f ms, drawn %+.1f ms\n", i,
                     (double(s.fed_at[i]) - double(t0)) / 1000.0,
                     reply < s.replies_at.size() ? (double(s.replies_at[reply]) - double(t0)) / 1000.0 : -1.0,
                     (double(at) - double(t0)) / 1000.0);
      late = std::max(late, at > arrived ? at - arrived : 0);
      ++r.matched;
    }
    r.late_ms = double(late) / 1000.0;
  }
  return r;
}

struct Figures {
  std::string name;
  Idle idle;
  Keys keys;
  Received paced, burst;     // burst: the median of the bursts measured
  double burst_least = 0, burst_most = 0;  // their CPU ms per 1000 characters
  long rss_kb = 0;
  bool ok = false;
};

// How many times the burst is measured: BENCH_BURSTS, else 5.
int Bursts() {
  const char* n = getenv("BENCH_BURSTS");
  return n && std::atoi(n) > 0 ? std::atoi(n) : 5;
}

std::string Dir() {
  char dir[] = "/tmp/koba-receive-XXXXXX";
  return mkdtemp(dir) ? dir : "";
}

bool WaitForText(Session& s, const std::string& what, double seconds) {
  const uint64_t end = NowUs() + static_cast<uint64_t>(seconds * 1e6);
  Service(s, end, [&] { return s.screen_tail.find(what) != std::string::npos; });
  return s.screen_tail.find(what) != std::string::npos;
}

// A program from its start to its end: ready_text is what it shows when ready (empty: a
// moment after its start), quit_keys what ends it.
Figures Measure(const std::string& name, const std::string& dir,
                const std::function<std::vector<std::string>(const std::string&)>& argv_of,
                const std::function<bool(Session&)>& ready, const std::string& quit_keys,
                const std::string& text, double idle_s, bool echo, uint64_t pause_us) {
  Figures f;
  f.name = name;
  Session s;
  if (!Start(s, argv_of, dir)) return f;
  if (!ready(s)) {
    std::fprintf(stderr, "bench: %s did not get ready\n", name.c_str());
    Stop(s, "");
    return f;
  }
  auto phase = [&](const char* what) {
    std::fprintf(stderr, "bench: %s, pid %d: %s\n", name.c_str(), static_cast<int>(s.pid), what);
  };
  // BENCH_BURST_ONLY: only the burst, after a pause of that many seconds in which a profiler
  // can be attached to the pid the phase line names.
  const char* burst_only = getenv("BENCH_BURST_ONLY");
  if (!burst_only) {
    phase("idle");
    f.idle = MeasureIdle(s, idle_s);
    phase("keys");
    f.keys = MeasureKeys(s, 60, echo);
    Service(s, NowUs() + 1000000);
    phase("paced");
    f.paced = MeasureReceive(s, text, true, true, pause_us);
  }
  phase("burst");
  if (burst_only) Service(s, NowUs() + static_cast<uint64_t>(std::atof(burst_only) * 1e6));
  if (const char* piece = getenv("BENCH_BURST_PIECE")) s.piece = static_cast<size_t>(std::atol(piece));
  // A burst costs a millisecond or two of CPU, which a single run measures no better than this
  // machine's other work lets it: it is measured several times, and the median run is the
  // figure (its spread printed beside it). Each time another text, so that the screen changes
  // for all of it: the same lines, begun at another place.
  std::vector<Received> bursts;
  for (int i = 0; i < Bursts(); ++i) {
    const size_t at = text.find('\r', text.size() * static_cast<size_t>(i + 1) /
                                           static_cast<size_t>(Bursts() + 1));
    const size_t cut = at == std::string::npos ? 1 : at + 1;
    const std::string other = "\x02" + text.substr(cut) + text.substr(1, cut - 1);
    bursts.push_back(MeasureReceive(s, other, false, false, pause_us));
  }
  std::sort(bursts.begin(), bursts.end(), [](const Received& a, const Received& b) {
    return a.cpu_ms_per_1000 < b.cpu_ms_per_1000;
  });
  f.burst = bursts[bursts.size() / 2];
  f.burst_least = bursts.front().cpu_ms_per_1000;
  f.burst_most = bursts.back().cpu_ms_per_1000;
  phase("done");
  f.rss_kb = PeakRssKb(s.pid);
  f.ok = true;
  Stop(s, quit_keys);
  std::string cleanup = "rm -rf " + dir;
  if (std::system(cleanup.c_str()) != 0) std::fprintf(stderr, "bench: %s stays\n", dir.c_str());
  return f;
}

Figures RunKoba(const std::string& koba, unsigned char_delay, const std::string& text,
                double idle_s) {
  const std::string dir = Dir();
  std::vector<std::string> lines = initest::BuiltInLines();
  lines[19] = std::to_string(char_delay);
  std::ofstream(dir + "/KOBA.INI", std::ios::binary) << initest::IniText(lines);
  auto ready = [](Session& s) {
    if (!WaitForText(s, "Any key please", 10)) return false;
    if (write(s.term, " ", 1) != 1) return false;
    // The set-up is done when the main loop polls the status. The one request before the
    // set-up (is the controller still in a link?) is not yet the main loop: that polls every
    // 101st pass, so the next request follows well within 1.5 s.
    Service(s, NowUs() + 30000000, [&] { return s.polling; });
    if (!s.polling) return false;
    Service(s, NowUs() + 3000000);
    return true;
  };
  return Measure("koba, CharDelay " + std::to_string(char_delay), dir,
                 [&](const std::string& line) {
                   return std::vector<std::string>{koba, "--port", line};
                 },
                 ready, "\x1bx\x1bxy", text, idle_s, true, (170 + char_delay) * 1000);
}

bool Installed(const char* program) {
  std::string probe = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(probe.c_str()) == 0;
}

Figures RunOther(const char* program, const std::string& text, double idle_s) {
  const std::string dir = Dir();
  auto ready = [](Session& s) {
    Service(s, NowUs() + 2000000);
    return true;
  };
  auto argv_of = [&](const std::string& line) -> std::vector<std::string> {
    if (std::strcmp(program, "picocom") == 0)
      return {"picocom", "-q", "-b", "9600", "--noreset", line};
    return {"minicom", "-o", "-b", "9600", "-D", line};
  };
  // picocom ends with Ctrl-A Ctrl-X, minicom with Ctrl-A X and Enter.
  const std::string quit = std::strcmp(program, "picocom") == 0 ? "\x01\x18" : "\x01x\r";
  return Measure(program, dir, argv_of, ready, quit, text, idle_s, false, 0);
}

// This machine's cost of one bare wake-up from a timed sleep (the kernel's and the machine's own
// share of a pacing wake-up): a process that only sleeps 10 ms at a time, 300 times, measured on
// its own CPU time. A paced receive cannot cost less than its wake-ups at this price.
double TimerWakeCostUs() {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    constexpr int kWakes = 300;
    const Usage a = Sample(getpid());
    for (int i = 0; i < kWakes; ++i) {
      struct timespec ts = {0, 10'000'000};
      ppoll(nullptr, 0, &ts, nullptr);
    }
    const double us = (Sample(getpid()).cpu_s - a.cpu_s) * 1e6 / kWakes;
    if (write(fds[1], &us, sizeof us) != sizeof us) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  double us = -1;
  if (pid < 0 || read(fds[0], &us, sizeof us) != sizeof us) us = -1;
  close(fds[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return us;
}

void Row(const char* what, const std::vector<Figures>& all, const std::function<double(const Figures&)>& value,
         const char* format, const char* goal) {
  std::printf("%-40s", what);
  for (const auto& f : all) {
    if (!f.ok) {
      std::printf(" %14s", "-");
      continue;
    }
    const double v = value(f);
    if (v < 0)
      std::printf(" %14s", "-");
    else
      std::printf(format, v);
  }
  std::printf("   %s\n", goal);
}

}  // namespace

int main(int argc, char** argv) {
  std::string koba = bench::KobaPath(argc, argv);
  if (koba.empty()) return 1;
  const size_t characters = argc > 2 ? static_cast<size_t>(std::atol(argv[2])) : 3000;
  const double idle_s = 10;
  signal(SIGPIPE, SIG_IGN);
  // Received text as it comes from the controller in terminal mode 3: the marker of text from
  // the other station, then its words in lines ended by CR.
  std::string text = bench::Traffic(characters);
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '\r' && text[i + 1] == '\n') text[i + 1] = '\r';
  text = "\x02" + text;

  // Which runs: all of them, or those named (koba10, koba0, picocom, minicom).
  const std::string only = argc > 3 ? argv[3] : "koba10,koba0,picocom,minicom";
  auto wanted = [&](const std::string& run) {
    return ("," + only + ",").find("," + run + ",") != std::string::npos;
  };
  std::vector<Figures> all;
  if (wanted("koba10")) all.push_back(RunKoba(koba, 10, text, idle_s));
  if (wanted("koba0")) all.push_back(RunKoba(koba, 0, text, idle_s));
  std::vector<std::string> skipped;
  for (const char* other : {"picocom", "minicom"}) {
    if (!wanted(other)) continue;
    if (Installed(other))
      all.push_back(RunOther(other, text, idle_s));
    else
      skipped.push_back(other);
  }

  std::printf("%zu characters received on an 80 x 25 pseudo-terminal; the text at 9600 Bd (paced) "
              "and handed over at once (burst)\n\n",
              text.size());
  std::printf("%-40s", "");
  for (const auto& f : all) std::printf(" %14.14s", f.name.c_str());
  std::printf("   goal (koba)\n");
  const double minicom_paced = all.back().name == "minicom" && all.back().ok
                                   ? all.back().paced.cpu_ms_per_1000 : -1;
  const double minicom_burst = all.back().name == "minicom" && all.back().ok
                                   ? all.back().burst.cpu_ms_per_1000 : -1;
  char goal_paced[96], goal_burst[96];
  if (minicom_paced >= 0) {
    std::snprintf(goal_paced, sizeof goal_paced, "<= %.2f (2 x minicom)", 2 * minicom_paced);
    std::snprintf(goal_burst, sizeof goal_burst, "<= %.2f (2 x minicom)", 2 * minicom_burst);
  } else {
    std::snprintf(goal_paced, sizeof goal_paced, "2 x minicom's (minicom not installed)");
    std::snprintf(goal_burst, sizeof goal_burst, "2 x minicom's (minicom not installed)");
  }
  Row("paced: CPU ms per 1000 characters", all, [](const Figures& f) { return f.paced.cpu_ms_per_1000; },
      " %14.2f", goal_paced);
  Row("paced: wake-ups per 1000 characters", all,
      [](const Figures& f) { return f.paced.wakeups_per_1000; }, " %14.0f", "");
  const double wake_us = TimerWakeCostUs();
  char floor_note[96];
  std::snprintf(floor_note, sizeof floor_note, "a bare timed wake-up costs %.1f us here", wake_us);
  Row("paced: the wake-ups alone, CPU ms", all,
      [wake_us](const Figures& f) { return wake_us < 0 ? -1 : f.paced.wakeups_per_1000 * wake_us / 1000; },
      " %14.2f", floor_note);
  Row("paced: terminal bytes per character", all,
      [](const Figures& f) { return f.paced.bytes_per_char; }, " %14.2f",
      "<= 6 (CharDelay 10), <= 3 (CharDelay 0)");
  Row("paced: shown after arrival, at worst ms", all,
      [](const Figures& f) { return f.name == "koba, CharDelay 0" ? f.paced.late_ms : -1.0; },
      " %14.1f", "<= 60 (CharDelay 0: arrival is when it is taken)");
  size_t printable = 0;
  for (char c : text) printable += static_cast<unsigned char>(c) > 0x20;
  const std::string all_shown = "all " + std::to_string(printable) + " (blanks apart)";
  Row("paced: characters seen drawn", all,
      [](const Figures& f) { return double(f.paced.matched); }, " %14.0f", all_shown.c_str());
  Row("paced: seconds", all, [](const Figures& f) { return f.paced.seconds; }, " %14.1f", "");
  const std::string burst_row = "burst: CPU ms per 1000, median of " + std::to_string(Bursts());
  Row(burst_row.c_str(), all, [](const Figures& f) { return f.burst.cpu_ms_per_1000; }, " %14.2f",
      goal_burst);
  Row("burst: CPU ms per 1000, least", all, [](const Figures& f) { return f.burst_least; },
      " %14.2f", "");
  Row("burst: CPU ms per 1000, most", all, [](const Figures& f) { return f.burst_most; },
      " %14.2f", "");
  Row("burst: wake-ups per 1000 characters", all,
      [](const Figures& f) { return f.burst.wakeups_per_1000; }, " %14.0f", "");
  Row("burst: seconds", all, [](const Figures& f) { return f.burst.seconds; }, " %14.1f", "");
  Row("burst: terminal bytes per character", all,
      [](const Figures& f) { return f.burst.bytes_per_char; }, " %14.2f", "");
  Row("idle: wake-ups a second", all, [](const Figures& f) { return f.idle.wakeups_s; }, " %14.2f",
      "<= 3");
  Row("idle: CPU, % of one core", all, [](const Figures& f) { return f.idle.cpu_pct; }, " %14.3f",
      "<= 0.03");
  Row("idle: status polls a second", all, [](const Figures& f) { return f.idle.polls_s; }, " %14.2f",
      "as designed: every 101st pass");
  Row("key to wire, p50 ms", all, [](const Figures& f) { return f.keys.wire_p50_ms; }, " %14.2f", "");
  // A key waits for the designed pauses under way when it comes: a character's, or those of a
  // status reply being read (the character delay before its 1Eh and the one after its status
  // byte; the flush pause between them ends at the key).
  Row("key to wire, p99 ms", all, [](const Figures& f) { return f.keys.wire_p99_ms; }, " %14.2f",
      "<= 2 x CharDelay + 2 (the pauses a key can meet)");
  Row("key to wire, at worst ms", all, [](const Figures& f) { return f.keys.wire_max_ms; },
      " %14.2f", "<= 2 x CharDelay + 2");
  Row("key's echo drawn, at worst ms", all, [](const Figures& f) { return f.keys.echo_max_ms; },
      " %14.2f", "within the next frame (16.7 ms)");
  Row("peak RSS, MB", all, [](const Figures& f) { return double(f.rss_kb) / 1024.0; }, " %14.2f",
      "< 8");
  for (const auto& s : skipped) std::printf("\n%s is not installed: not compared\n", s.c_str());
  bool ok = true;
  for (const auto& f : all) ok = ok && f.ok;
  return ok ? 0 : 1;
}
