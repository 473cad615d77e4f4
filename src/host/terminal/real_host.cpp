#include "host/terminal/real_host.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/posix/child.h"
#include "host/posix/real_clock.h"
#include "host/serial/demo_line.h"
#include "host/serial/tty_line.h"
#include "host/terminal/cp437.h"
#include "host/terminal/posix_signals.h"
#include "pc/machine.h"
#include "pc/video.h"

namespace hostreal {

namespace {

const char* ComEnvironment(int com) {
  char name[16];
  std::snprintf(name, sizeof name, "KOBA_COM%d", com);
  const char* env = std::getenv(name);
  return env && *env ? env : nullptr;
}

}  // namespace

std::string ComPath(int com, const std::string& port) {
  if (const char* env = ComEnvironment(com)) return env;
  if (!port.empty()) return port;
  return "/dev/ttyS" + std::to_string(com - 1);
}

bool ComPathNamed(int com, const std::string& port) {
  return ComEnvironment(com) != nullptr || !port.empty();
}

namespace {

// An ending that cannot unwind (a crash, a forced end after a signal) still gives the terminal
// back and leaves no lock file behind.
void EmergencyEnd() {
  Screen::EmergencyRestore();
  ReleaseUucpLocksNow();
}

}  // namespace

RealHost::RealHost(RealHostOptions options)
    : options_(std::move(options)),
      tone_([this] { return screen_.Bell(); }),
      printer_(options_.printer, options_.printer_device) {
  signals::Install(&EmergencyEnd);
  for (int com = 1; com <= 4; ++com) {
    if (options_.demo) {
      // The demo's world has stations that call in (about every two minutes while idle), as
      // the manual says.
      ptcsim::Options demo;
      demo.incoming_calls = true;
      auto line = std::make_unique<DemoLine>([] { return hostposix::MonotonicUs(); }, demo);
      demo_lines_[com - 1] = line.get();
      lines_[com - 1] = std::move(line);
      continue;
    }
    std::string path = ComPath(com, options_.port);
    auto& device = devices_[path];
    if (!device) {
      device = std::make_shared<TtyDevice>(path, options_.lock_dirs);
      // A device nobody named is not taken when it is the kernel's console: the set-up's
      // commands would go to the console (console=ttyS0 on many virtual machines).
      if (!ComPathNamed(com, options_.port))
        if (std::string why = UnnamedDeviceRefusal(options_.roots, path); !why.empty())
          device->Refuse(why + "; name it with --port to use it");
    }
    auto line = std::make_unique<TtyLine>(device);
    tty_lines_[com - 1] = line.get();
    lines_[com - 1] = std::move(line);
  }
}

RealHost::~RealHost() {
  Stop();
  signals::Uninstall();
}

bool RealHost::Start(std::string& error) {
  if (options_.rig && !rig_) {
    rig_ = std::make_unique<hostrig::RigReader>(*options_.rig);
    if (!rig_->Start(error)) {
      rig_.reset();
      return false;
    }
  }
  Screen::Options so;
  const char* no_color = std::getenv("NO_COLOR");
  so.no_color = no_color && *no_color;
  if (!screen_.Start(so, error)) return false;
  decoder_ = std::make_unique<KeyDecoder>(screen_.BuildKeyTable(),
                                          uint64_t{options_.escape_window_ms} * 1000, kBurstUs);
  return true;
}

void RealHost::Stop() {
  tone_.Set(0);
  screen_.Stop();
  if (rig_) rig_->Stop();
}

std::vector<std::string> RealHost::Messages() const {
  std::vector<std::string> out;
  for (int com = 1; com <= 4; ++com) {
    auto* line = dynamic_cast<TtyLine*>(lines_[com - 1].get());
    if (!line || !line->Claimed() || line->device().History().empty()) continue;
    out.push_back("COM" + std::to_string(com) + " (" + line->device().path() +
                  "): " + line->device().History() +
                  (line->device().IsOpen() ? "; open again now" : ""));
  }
  if (rig_ && rig_->Status().state == pc::RigStatus::State::kNotAnswering)
    out.push_back("the rig (hamlib model " + std::to_string(options_.rig->model) +
                  (options_.rig->device.empty() ? "" : " on " + options_.rig->device) +
                  ") did not answer: " + rig_->Fault());
  return out;
}

uint64_t RealHost::NowUs() { return hostposix::MonotonicUs(); }

pc::DateTime RealHost::LocalTime() { return local_clock_.Now(); }

pc::SerialLine* RealHost::Line(int com) {
  if (com < 1 || com > 4) return nullptr;
  return lines_[com - 1].get();
}

unsigned RealHost::LinesToAsk() {
  unsigned ask = 0;
  // Every line is a serial device's or (--demo) the stand-in's, which has something for its
  // UART once the program has programmed it.
  for (int i = 0; i < 4; ++i)
    if (tty_lines_[i] ? tty_lines_[i]->MayReceive() : demo_lines_[i] && demo_lines_[i]->Started())
      ask |= 1u << i;
  return ask;
}

std::optional<std::string> RealHost::GetEnv(const std::string& name) {
  std::string upper = name;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == "COMSPEC") return hostposix::ShellPath();
  if (const char* v = std::getenv(name.c_str())) return std::string(v);
  return std::nullopt;
}

void RealHost::Present(pc::Video& video) {
  video_ = &video;
  const uint64_t now = NowUs();
  // While a presentation waits, only a key's echo can make it come sooner.
  if (!pacer_.Pending() || key_given_) {
    if (!screen_.Differs(video, now)) return;
    pacer_.Changed(now, key_given_);
  }
  if (pacer_.Due(now)) PresentNow();
}

void RealHost::PresentNow() {
  if (!video_) return;
  screen_.Present(*video_, NowUs());
  pacer_.Shown(NowUs());
  key_given_ = false;
}

void RealHost::ReadKeys() {
  if (!decoder_) return;
  // The program tests the keyboard at every port read and pause: with nothing to read and no
  // escape sequence under way, all there is to know is whether the terminal is due.
  if (!keys_readable_ && decoder_->Deadline() == KeyDecoder::kNever &&
      !hostposix::MonotonicReached(keys_read_us_ + kUnpolledKeysUs))
    return;
  const uint64_t now = NowUs();
  if (keys_readable_ || now - keys_read_us_ >= kUnpolledKeysUs) {
    keys_readable_ = false;
    keys_read_us_ = now;
    TermInput in;
    while (screen_.Read(in)) decoder_->Feed(in, NowUs());
    decoder_->Tick(NowUs());
    return;
  }
  decoder_->Tick(now);
}

void RealHost::CheckSignals() {
  if (signals::TakeResize()) {
    screen_.Resize();
    keys_readable_ = true;
    PresentNow();
  }
  if (end_signal_ == 0 && signals::EndSignal() != 0) {
    end_signal_ = signals::EndSignal();
    end_deadline_us_ = NowUs() + kEndGraceUs;
  }
}

void RealHost::EnforceEnd() {
  if (end_signal_ == 0 || NowUs() < end_deadline_us_) return;
  // The program has not ended in order: end it here, with the terminal given back.
  Stop();
  ReleaseUucpLocksNow();
  for (const auto& m : Messages()) std::fprintf(stderr, "koba: %s\n", m.c_str());
  std::fprintf(stderr, "koba: ended by signal %d\n", end_signal_);
  _exit(128 + end_signal_);
}

bool RealHost::EndRequested() {
  CheckSignals();
  EnforceEnd();
  return end_signal_ != 0;
}

void RealHost::EndingBegun() {
  for (auto& [path, device] : devices_) device->StayClosed();
}

std::optional<pc::KeyEvent> RealHost::PollKey() {
  // The serial interrupt, served while a child runs, polls the keyboard as every port read
  // does: the keys are the child's, and the terminal is not ours to read or redraw.
  if (child_running_) return std::nullopt;
  CheckSignals();
  EnforceEnd();
  ReadKeys();
  if (!decoder_) return std::nullopt;
  std::optional<pc::KeyEvent> key = decoder_->Pop();
  if (key) key_given_ = true;
  return key;
}

void RealHost::ServiceDevices(bool readable_only) {
  for (auto& [path, device] : devices_) {
    if (!device->IsOpen()) continue;
    device->Fill();
    if (!readable_only) device->Flush();
  }
}

void RealHost::WaitUntil(uint64_t deadline_us) { Wait(deadline_us, true); }

void RealHost::WaitForKey(uint64_t deadline_us) { Wait(deadline_us, false); }

void RealHost::WaitPaced(uint64_t deadline_us, uint64_t latest_us) {
  // A short designed pause (a character's) in a run of them sleeps on, the way such a pause
  // sleeps through serial bytes, to the presentation to come when that is before the latest
  // end: the pending one, or with nothing changed since the last, the earliest a change could be
  // shown (a frame's gathering after it). The pauses that follow are made up at once, so that
  // the characters they pace are drawn together at one wake-up, and shown in the presentation
  // that gathers them. A key's echo is never held.
  const uint64_t now = NowUs();
  const uint64_t next =
      pacer_.Pending() ? pacer_.DueUs() : pacer_.ShownUs() + PresentPacer::kGatherUs;
  if (deadline_us <= now + kSerialWakeUs && !key_given_ && next > deadline_us &&
      next <= latest_us) {
    Wait(next, false, false);
    return;
  }
  Wait(deadline_us, true);
}

void RealHost::Wait(uint64_t deadline_us, bool serial_may_wake, bool present_at_end) {
  CheckSignals();
  EnforceEnd();
  // Keys already waiting here were offered to the program before this wait and not taken (its
  // keyboard buffer is full, or a child has the terminal): only a new key ends the wait, else
  // every wait would return at once until the program reads its keys.
  const size_t refused = decoder_ ? decoder_->Waiting() : 0;
  ReadKeys();
  if (decoder_ && decoder_->Waiting() > refused) return;
  uint64_t now = NowUs();
  if (pacer_.Due(now)) PresentNow();

  uint64_t until = deadline_us;
  if (decoder_) until = std::min(until, decoder_->Deadline());
  // A cursor hidden for longer than a designed pause is hidden on the terminal too.
  if (uint64_t hide = screen_.CursorHideDueUs(); hide && video_ && !pacer_.Pending()) {
    if (now >= hide)
      Present(*video_);
    else
      until = std::min(until, hide);
  }
  // A presentation that falls due shortly before a designed pause ends is made at its end,
  // not at a wake-up of its own; a key's echo is never held.
  if (pacer_.Pending() &&
      (key_given_ || deadline_us < pacer_.DueUs() || deadline_us - pacer_.DueUs() > kPresentSlackUs))
    until = std::min(until, pacer_.DueUs());
  // A short wait (a designed pause between two characters) is slept out: what the controller
  // sends meanwhile waits in the kernel and is taken at its end, so that each byte of a status
  // reply costs no wake-up of its own. Keys and signals wake every wait.
  bool serial_wakes = serial_may_wake && deadline_us > now + kSerialWakeUs;
  // Right after a byte went to the controller its answer is on its way, a byte at a time at the
  // line's rate (a status reply is two): the wait sleeps through serial bytes until kAnswerUs
  // after the byte, and takes the answer whole then, at one wake-up instead of one a byte.
  // Keys and signals wake it as any.
  uint64_t answer_us = 0;
  if (serial_wakes) {
    for (const auto& [path, device] : devices_)
      if (device->IsOpen()) answer_us = std::max(answer_us, device->SentUs());
    for (const auto* demo : demo_lines_)
      if (demo) answer_us = std::max(answer_us, demo->SentUs());
    answer_us = answer_us ? answer_us + kAnswerUs : 0;
    if (answer_us > now) {
      serial_wakes = false;
      until = std::min(until, answer_us);
    } else {
      answer_us = 0;
    }
  }
  // A byte of the stand-in that is due but not taken (the UART's register still full while the
  // program holds interrupts off) must not make every wait return at once.
  if (serial_wakes)
    for (auto* demo : demo_lines_)
      if (demo) until = std::min(until, std::max(demo->NextEventUs(), now + 1000));
  if (tone_.NeedsPump()) until = std::min(until, now + tone_.PumpIntervalUs());
  if (end_signal_) until = std::min(until, end_deadline_us_);

  if (until > now) {
    pollfd fds[2 + 4];
    nfds_t n = 0;
    const bool keyboard = screen_.Active() && !terminal_gone_;
    if (keyboard) fds[n++] = {STDIN_FILENO, POLLIN, 0};
    if (signals::WakeFd() >= 0) fds[n++] = {signals::WakeFd(), POLLIN, 0};
    for (auto& [path, device] : devices_) {
      if (!device->IsOpen() || n == std::size(fds)) continue;
      short events = serial_wakes ? POLLIN : 0;
      if (device->OutputWaiting()) events |= POLLOUT;
      if (events) fds[n++] = {device->fd(), events, 0};
    }
    uint64_t wait = until - now;
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(std::min<uint64_t>(wait / 1000000, 86400));
    ts.tv_nsec = static_cast<long>(wait % 1000000) * 1000;
    const int ready = ppoll(fds, n, &ts, nullptr);
    if (ready > 0) {
      for (nfds_t i = 0; i < n; ++i)
        if (fds[i].fd == signals::WakeFd() && fds[i].revents) signals::DrainWake();
      if (keyboard && fds[0].revents) keys_readable_ = true;
      for (auto& [path, device] : devices_)
        for (nfds_t i = 0; i < n; ++i)
          if (device->IsOpen() && fds[i].fd == device->fd() && (fds[i].revents & ~POLLOUT))
            device->Fill();
      // A terminal that has gone (hung up without a SIGHUP reaching us) ends the run as a
      // hang-up would, instead of waking every poll at once.
      if (keyboard && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
        terminal_gone_ = true;
        if (end_signal_ == 0) {
          end_signal_ = SIGHUP;
          end_deadline_us_ = NowUs() + kEndGraceUs;
        }
      }
    }
    if (ready >= 0) {
      // What the poll looked at and found nothing in is not read again until it is due.
      const uint64_t after = NowUs();
      if (keyboard && !keys_readable_) keys_read_us_ = after;
      for (nfds_t i = 0; i < n; ++i) {
        if (!(fds[i].events & POLLIN) || (fds[i].revents & ~POLLOUT)) continue;
        for (auto& [path, device] : devices_)
          if (device->IsOpen() && fds[i].fd == device->fd()) device->SeenEmpty(after);
      }
    }
  }
  // The answer's time is over: what came meanwhile is taken now, not at the next read due.
  if (answer_us && NowUs() >= answer_us) ServiceDevices(true);
  for (auto& [path, device] : devices_)
    if (device->IsOpen() && device->OutputWaiting()) device->Flush();
  CheckSignals();
  ReadKeys();
  tone_.Pump();
  // After a pause slept on to its presentation the program first takes the pauses it owes:
  // the presentation comes at its next wait, with what they paced.
  if (present_at_end && pacer_.Due(NowUs())) PresentNow();
  EnforceEnd();
}

void RealHost::ShowScreenText() {
  // What the program left on the screen for the child (the DOS shell's title line), as plain
  // text: only the mapped glyphs of the cells, never a control code.
  if (!video_ || !video_->RefreshOn()) return;
  int last = -1;
  for (int r = 0; r < video_->Rows(); ++r)
    for (int c = 0; c < pc::kColumns; ++c)
      if (Cp437Glyph(video_->At(c, r).ch) != U' ') last = r;
  std::string text;
  for (int r = 0; r <= last; ++r) {
    std::string line;
    for (int c = 0; c < pc::kColumns; ++c) {
      char buf[4];
      int len = 0;
      AppendUtf8(Cp437Glyph(video_->At(c, r).ch), buf, len);
      line.append(buf, static_cast<size_t>(len));
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    size_t start = line.find_first_not_of(' ');
    text += (start == std::string::npos ? std::string() : line.substr(start)) + "\n";
  }
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

namespace {

// An ending asked for while a child runs reaches the child's process group: first the signal
// itself, then a hang-up (an interactive shell ignores SIGTERM), at last SIGKILL.
constexpr uint64_t kChildHangUpUs = 1000000, kChildKillUs = 3000000;

void SignalChild(pid_t pid, bool own_group, int sig) {
  kill(own_group ? -pid : pid, sig);
  kill(own_group ? -pid : pid, SIGCONT);  // a stopped child acts on it only when it goes on
}

}  // namespace

int RealHost::RunChild(const std::string& program, const std::string& tail) {
  tone_.Set(0);
  const bool is_shell = program == hostposix::ShellPath();
  std::vector<std::string> args = hostposix::ChildArgs(program, tail, is_shell);

  screen_.Suspend();
  ShowScreenText();
  // Ctrl-C and Ctrl-\ in the child's terminal are the child's business, also where it cannot
  // have a process group of its own.
  struct sigaction ignore = {}, old_int, old_quit;
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  signals::SetChildRunning(true);
  child_running_ = true;

  const int terminal = hostposix::CanHandOverTerminal(STDIN_FILENO) ? STDIN_FILENO : -1;
  const bool own_group = terminal >= 0;
  int code = -1;
  pid_t pid = hostposix::StartChild(args, files_.CurrentDir(), terminal);
  uint64_t end_seen_us = 0;
  int end_step = 0;
  while (pid > 0) {
    int status;
    pid_t r = waitpid(pid, &status, WNOHANG | WUNTRACED);
    if (r == pid && WIFSTOPPED(status)) {
      // Suspended (Ctrl-Z in an editor): no shell of ours takes the job over, so it goes on.
      kill(own_group ? -pid : pid, SIGCONT);
      continue;
    }
    if (r == pid) {
      code = hostposix::ExitCode(status);
      break;
    }
    if (r < 0 && errno != EINTR) break;
    uint64_t now = NowUs();
    if (end_step == 0 && signals::EndSignal() != 0) {
      SignalChild(pid, own_group, signals::EndSignal());
      end_seen_us = now;
      end_step = 1;
    } else if (end_step == 1 && now >= end_seen_us + kChildHangUpUs) {
      SignalChild(pid, own_group, SIGHUP);
      end_step = 2;
    } else if (end_step == 2 && now >= end_seen_us + kChildKillUs) {
      SignalChild(pid, own_group, SIGKILL);
      end_step = 3;
    }
    // Meanwhile the serial lines are served: their bytes go on into the UARTs and the
    // program's receive interrupt, whose flow control holds the controller when its ring is
    // full; the stand-in of --demo runs on.
    uint64_t until = now + 1000000;
    if (end_step == 1) until = std::min(until, end_seen_us + kChildHangUpUs);
    if (end_step == 2) until = std::min(until, end_seen_us + kChildKillUs);
    for (auto* demo : demo_lines_)
      if (demo) until = std::min(until, std::max(demo->NextEventUs(), now + 1000));
    pollfd fds[1 + 4];
    nfds_t n = 0;
    fds[n++] = {signals::WakeFd(), POLLIN, 0};
    for (auto& [path, device] : devices_) {
      if (!device->IsOpen() || n == std::size(fds)) continue;
      short events = POLLIN;
      if (device->OutputWaiting()) events |= POLLOUT;
      fds[n++] = {device->fd(), events, 0};
    }
    poll(fds, n, static_cast<int>((until - now + 999) / 1000));
    signals::DrainWake();
    ServiceDevices(false);
    pc::ServiceDevices(*this);
  }

  if (own_group) hostposix::TakeBackTerminal(terminal);
  child_running_ = false;
  signals::SetChildRunning(false);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  screen_.Resume();
  keys_readable_ = true;
  CheckSignals();
  if (end_signal_) end_deadline_us_ = NowUs() + kEndGraceUs;
  PresentNow();
  return code;
}

}  // namespace hostreal
