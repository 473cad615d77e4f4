/*
 * Runs a program against a simulated PC whose clock is virtual: time passes when the program
 * waits, polls the status often enough or runs a child. AdvanceTo moves the clock and, on the way,
 * hands bytes to the serial peers in time order; keys, actions and wire bytes wait in time-ordered
 * queues until the clock reaches them. Run attaches the host if need be and turns the exceptions
 * that end a program into a result. Keep and Restore take the host, with its temporary directory,
 * back to an earlier state.
 */
#include "host/test/test_host.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/calendar.h"

namespace testhost {
namespace {

int64_t SecondsOf(const pc::DateTime& t) {
  return calendar::DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 +
         t.second;
}

std::string MakeTempDir() {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/koba-test-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable, terminated copy of the
  // pattern.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("test host: cannot make " + pattern);
  return buf.data();
}

std::string Hex(uint8_t b) {
  // Room for '<', two hex digits, '>' and the terminating zero.
  char s[5];
  std::snprintf(s, sizeof s, "<%02X>", b);
  return s;
}

}  // namespace

std::string Visible(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    uint8_t b = static_cast<uint8_t>(c);
    // '<' is itself written as <3C>, so that a '<' in the result can only begin an escaped byte.
    if (b >= 0x20 && b < 0x7F && b != '<')
      out += c;
    else
      out += Hex(b);
  }
  return out;
}

std::string RunResult::Describe() const {
  std::ostringstream s;
  switch (end) {
    case End::kReturned: s << "returned"; break;
    case End::kExit: s << "exit " << code; break;
    case End::kRunError: s << "run-time error " << code << " at " << where; break;
    case End::kStopped: s << "stopped (" << where << ")"; break;
  }
  s << " at " << at_ms << " ms";
  return s.str();
}

// --- VirtualLine

uint64_t VirtualLine::ByteTimeUs() const {
  uint32_t baud = peer_ ? peer_->Baud() : 9600;
  if (baud == 0) baud = 9600;
  // Ten bits a byte, rounded up to whole microseconds: at 9600 baud 1041.67 becomes 1042. A peer
  // that reports 0 is taken as 9600, which also keeps this from dividing by zero.
  return (10'000'000 + baud - 1) / baud;
}

void VirtualLine::Configure(const pc::LineParams& params) {
  // A line set to refuse goes dead here with the refusal as its fault, but the parameters asked
  // for are still recorded.
  if (!refusal_.empty()) SetAlive(false, refusal_);
  params_ = params;
  configurations_.push_back(params);
}

void VirtualLine::SetControl(bool dtr, bool rts) {
  dtr_ = dtr;
  rts_ = rts;
}

std::optional<uint8_t> VirtualLine::Receive() {
  // A byte can be read only once the clock has reached its arrival time. A line that is not alive
  // gives nothing, even with bytes waiting.
  if (!alive_ || to_program_.empty() || to_program_.front().at > host_.now_us_)
    return std::nullopt;
  uint8_t b = to_program_.front().byte;
  to_program_.pop_front();
  return b;
}

void VirtualLine::Transmit(uint8_t byte) {
  if (!alive_) return;
  uint64_t now = host_.now_us_;
  // A byte starts when the wire is free, not before now: two bytes sent at time 0 at 9600 baud
  // arrive at 1042 and 2084 us. This also keeps the queue in time order.
  to_peer_free_ = std::max(to_peer_free_, now) + ByteTimeUs();
  to_peer_.push_back(Timed{byte, to_peer_free_});
  host_.Log(com_, WireByte::Dir::kToPeer, byte, now, to_peer_free_);
}

void VirtualLine::Send(uint8_t byte) {
  uint64_t now = host_.now_us_;
  // Paced as in Transmit, but with its own free time, so that the two directions do not delay each
  // other.
  to_program_free_ = std::max(to_program_free_, now) + ByteTimeUs();
  to_program_.push_back(Timed{byte, to_program_free_});
  host_.Log(com_, WireByte::Dir::kToProgram, byte, now, to_program_free_);
}

// --- TestHost

constexpr int kAccessDenied = 5;

int FillingFiles::Open(const std::string& path, Mode mode, int& handle) {
  // Any open that may change the file is noted before it can be refused or fail; RestoreDirectory
  // puts back only noted paths, so a change that is not noted would outlive Restore.
  if (mode != Mode::kRead) Touch(path);
  if (read_only && mode != Mode::kRead) return kAccessDenied;
  if (mode != Mode::kWrite && unreadable.count(path)) return kAccessDenied;
  return PosixFiles::Open(path, mode, handle);
}

int FillingFiles::Create(const std::string& path, int& handle) {
  Touch(path);
  return read_only ? kAccessDenied : PosixFiles::Create(path, handle);
}

int FillingFiles::Erase(const std::string& path) {
  Touch(path);
  return read_only ? kAccessDenied : PosixFiles::Erase(path);
}

int FillingFiles::Rename(const std::string& from, const std::string& to) {
  Touch(from);
  Touch(to);
  return read_only ? kAccessDenied : PosixFiles::Rename(from, to);
}

int FillingFiles::Replace(const std::string& from, const std::string& to) {
  Touch(from);
  Touch(to);
  return read_only ? kAccessDenied : PosixFiles::Replace(from, to);
}

int FillingFiles::Read(int handle, void* buffer, uint32_t count, uint32_t& got) {
  int err = PosixFiles::Read(handle, buffer, count, got);
  bytes_read += got;
  return err;
}

int FillingFiles::Write(int handle, const void* data, uint32_t count, uint32_t& written) {
  // A full disk shows as a short write: with a budget of 10, a write of 16 stores 10 bytes and
  // leaves 0. The budget goes down by what was really written.
  const uint32_t fits = static_cast<uint32_t>(std::min<size_t>(count, budget));
  int err = PosixFiles::Write(handle, data, fits, written);
  budget -= written;
  return err;
}

TestHost::TestHost() : dir_(MakeTempDir()), files_(dir_) {
  files_.SetDiskSync(false);
  SetStartTime(pc::DateTime{1996, 1, 1, 0, 12, 0, 0, 0});
}

TestHost::~TestHost() {
  if (saved_locale_) std::setlocale(LC_ALL, saved_locale_->c_str());
  try {
    // Another host may be attached by now, and that one must stay. pc::host() can throw
    // logic_error, which must not leave a destructor.
    if (&pc::host() == this) pc::Detach();
  } catch (const std::logic_error&) {
  }
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void TestHost::SetStartTime(const pc::DateTime& t) {
  utc_offset_minutes_ = t.utc_offset_minutes;
  // The start is held in UTC, and LocalTime adds the offset back: 12:00 at an offset of 60 minutes
  // is held as 11:00.
  start_utc_seconds_ = SecondsOf(t) - int64_t{t.utc_offset_minutes} * 60;
}

pc::DateTime TestHost::LocalTime() {
  int64_t s = start_utc_seconds_ + int64_t{utc_offset_minutes_} * 60 +
              static_cast<int64_t>(now_us_ / 1'000'000);
  // The program asks many times a second: the time is worked out again once a second, the
  // date once a day.
  if (s != time_second_) {
    time_second_ = s;
    // Rounds down for times before day 0 as well: s = -1 gives day -1 and a rest of 86399, where
    // plain division would give day 0 and a negative rest.
    int64_t days = s >= 0 ? s / 86400 : (s - 86399) / 86400;
    int64_t rest = s - days * 86400;
    if (days != date_days_) {
      date_days_ = days;
      date_ = calendar::CivilFromDays(days);
    }
    time_.year = static_cast<uint16_t>(date_.year);
    time_.month = static_cast<uint8_t>(date_.month);
    time_.day = static_cast<uint8_t>(date_.day);
    time_.weekday = static_cast<uint8_t>(calendar::Weekday(days));
    time_.hour = static_cast<uint8_t>(rest / 3600);
    time_.minute = static_cast<uint8_t>(rest / 60 % 60);
    time_.second = static_cast<uint8_t>(rest % 60);
  }
  pc::DateTime t = time_;
  // The start is a whole second, so the hundredths come from the virtual clock alone: 1,250,000 us
  // gives 25. They change within a second and so stay out of the cached time.
  t.hundredths = static_cast<uint8_t>(now_us_ / 10'000 % 100);
  t.utc_offset_minutes = static_cast<int16_t>(utc_offset_minutes_);
  return t;
}

void TestHost::Attach() { pc::Attach(*this, config_); }

// Runs the program to its end. Exit, run-time error and stop become the result; any other
// exception passes through to the caller. A host that is already attached is not attached again.
RunResult TestHost::Run(const std::function<void()>& program) {
  bool attached = false;
  try {
    attached = &pc::host() == this;
  } catch (const std::logic_error&) {
  }
  if (!attached) Attach();
  RunResult r;
  try {
    program();
    r.end = RunResult::End::kReturned;
  } catch (const pc::ProgramExit& e) {
    r.end = RunResult::End::kExit;
    r.code = e.code;
  } catch (const pc::RunError& e) {
    r.end = RunResult::End::kRunError;
    r.code = e.code;
    r.where = e.where;
  } catch (const pc::RunStopped&) {
    r.end = RunResult::End::kStopped;
    r.where = stop_reason_;
  }
  r.at_ms = NowMs();
  return r;
}

void TestHost::Stop(const std::string& why) {
  // RunStopped is thrown without a reason, so it is left here for Run to put into the result.
  stop_reason_ = why;
  throw pc::RunStopped{};
}

void TestHost::CheckStops() {
  // When several conditions hold at once, the first in this order gives the reason.
  if (now_us_ >= stop_at_us_) Stop("StopAt " + std::to_string(stop_at_us_ / 1000) + " ms");
  if (now_us_ >= limit_us_) Stop("time limit " + std::to_string(limit_us_ / 1000) + " ms");
  if (stop_when_ && stop_when_()) Stop("StopWhen");
}

void TestHost::WaitUntil(uint64_t deadline_us) { Wait(deadline_us, true); }

void TestHost::WaitForKey(uint64_t deadline_us) { Wait(deadline_us, false); }

// Moves the clock to the nearest thing of interest: the deadline, a stop, an action, a key or, if
// allowed, an arriving byte. It can therefore return before the deadline, and the caller has to
// look again at what it waits for.
void TestHost::Wait(uint64_t deadline_us, bool serial_may_wake) {
  polls_ = 0;
  RunActions();
  CheckStops();
  uint64_t target = std::min({deadline_us, stop_at_us_, limit_us_});
  // Cuts a wait short only while it lies ahead; once passed, it would hold every later target in
  // the past.
  if (now_us_ < end_at_us_) target = std::min(target, end_at_us_);
  if (!actions_.empty()) target = std::min(target, std::max(actions_.begin()->first, now_us_));
  // The first key after now (the keys are in time order; those due wait at the front).
  if (!keys_.empty() && keys_.back().at_us > now_us_) {
    auto key = keys_.front().at_us > now_us_
                   ? keys_.begin()
                   : std::upper_bound(keys_.begin(), keys_.end(), now_us_,
                                      [](uint64_t t, const TimedKey& k) { return t < k.at_us; });
    target = std::min(target, key->at_us);
  }
  AdvanceTo(target, serial_may_wake);
  RunActions();
  // Actions due at the stop time have run by now. Short of a time stop, the StopWhen condition is
  // not asked here but at the start of the next wait.
  if (now_us_ >= stop_at_us_ || now_us_ >= limit_us_) CheckStops();
}

void TestHost::RunActions() {
  while (!actions_.empty() && actions_.begin()->first <= now_us_) {
    // Taken out of the queue before it runs, because an action may add others or throw. One that
    // it adds for a time already reached runs in this same loop.
    std::function<void()> action = std::move(actions_.begin()->second);
    actions_.erase(actions_.begin());
    action();
  }
}

// Lets time pass for a program that only polls and never waits: every kPollsPerMs polls count as
// one millisecond. Wait sets the count back to 0, so only polls without a wait between them add
// up.
void TestHost::StatusPolled() {
  if (++polls_ < kPollsPerMs) return;
  polls_ = 0;
  CheckStops();
  AdvanceTo(std::min({now_us_ + 1000, stop_at_us_, limit_us_}), false);
  RunActions();
  CheckStops();
}

uint64_t TestHost::NextArrival() const {
  uint64_t next = UINT64_MAX;
  for (const auto& line : lines_) {
    if (!line || !line->alive_) continue;
    // The bytes are in time order; those that have arrived wait at the front.
    const auto& bytes = line->to_program_;
    // Bytes that have arrived but are unread do not count; otherwise a wait would end at once for
    // as long as the program left them there.
    if (bytes.empty() || bytes.back().at <= now_us_) continue;
    auto it = bytes.front().at > now_us_
                  ? bytes.begin()
                  : std::upper_bound(bytes.begin(), bytes.end(), now_us_,
                                     [](uint64_t t, const VirtualLine::Timed& b) { return t < b.at; });
    next = std::min(next, it->at);
  }
  return next;
}

namespace {
constexpr uint64_t kSameMomentEvents = 1000;
}  // namespace

// Handles events one moment at a time until none is due by the target or, with wake_on_arrival, by
// the first arrival at the program.
void TestHost::AdvanceTo(uint64_t target_us, bool wake_on_arrival) {
  uint64_t same_time_events = 0, last_event = UINT64_MAX;
  for (;;) {
    // Worked out anew each round, since a peer may just have sent something. At 9600 baud a byte
    // sent at 0 reaches the peer at 1042 us; a reply sent at once arrives at 2084 and ends the
    // wait there.
    uint64_t wake = wake_on_arrival ? std::min(target_us, NextArrival()) : target_us;
    uint64_t event = UINT64_MAX;
    for (auto& line : lines_) {
      if (!line) continue;
      if (!line->to_peer_.empty()) event = std::min(event, line->to_peer_.front().at);
      if (line->peer_) event = std::min(event, line->peer_->NextEventUs());
    }
    // An event exactly at the wake time is still handled before returning. The maximum below keeps
    // the clock from running backwards when the target has already passed.
    if (event == UINT64_MAX || event > wake) {
      now_us_ = std::max(now_us_, wake);
      return;
    }
    // An event whose time has passed is handled now, not in the past.
    uint64_t at = std::max(event, now_us_);
    // A peer that keeps asking for the same moment is not allowed to stop the clock, nor to
    // make the wait cost much: the stand-in does so while a full wire holds its output back.
    same_time_events = at == last_event ? same_time_events + 1 : 0;
    last_event = at;
    // The clock jumps to the wake time; what is still queued is handled by a later call.
    if (same_time_events > kSameMomentEvents) {
      now_us_ = std::max(now_us_, wake);
      return;
    }
    now_us_ = at;
    for (auto& line : lines_) {
      if (!line) continue;
      // Bytes come before Advance, so that a peer acting at this moment has already seen all that
      // reached it by then.
      while (!line->to_peer_.empty() && line->to_peer_.front().at <= now_us_) {
        uint8_t b = line->to_peer_.front().byte;
        line->to_peer_.pop_front();
        if (line->peer_) line->peer_->Receive(b, now_us_, *line);
      }
      if (line->peer_ && line->peer_->NextEventUs() <= now_us_)
        line->peer_->Advance(now_us_, *line);
    }
  }
}

void TestHost::Log(int com, WireByte::Dir dir, uint8_t byte, uint64_t sent, uint64_t arrive) {
  wire_.push_back(WireByte{com, dir, byte, sent, arrive});
}

// --- keys

void TestHost::Press(pc::KeyEvent key) {
  // Never earlier than the last key queued, which keeps keys_ in time order: after PressAt(500,
  // ...) a plain Press also waits until 500 ms.
  uint64_t at = keys_.empty() ? now_us_ : std::max(now_us_, keys_.back().at_us);
  keys_.push_back(TimedKey{at, key});
}

namespace {
// Enter, Esc and Backspace get their scan codes; every other character is sent with scan code 0.
pc::KeyEvent KeyOf(char c) {
  switch (c) {
    case '\r': return keys::kEnter;
    case 27: return keys::kEsc;
    case '\b': return keys::kBackspace;
    default: return keys::Char(static_cast<uint8_t>(c));
  }
}
}  // namespace

void TestHost::Type(std::string_view text) {
  for (char c : text) Press(KeyOf(c));
}

void TestHost::PressAt(uint64_t ms, pc::KeyEvent key) {
  uint64_t at = ms * 1000;
  // Goes behind keys of the same time, so that TypeAt with no gap keeps the order of its text.
  auto it = std::upper_bound(keys_.begin(), keys_.end(), at,
                             [](uint64_t t, const TimedKey& k) { return t < k.at_us; });
  keys_.insert(it, TimedKey{at, key});
}

void TestHost::TypeAt(uint64_t ms, std::string_view text, unsigned gap_ms) {
  for (char c : text) {
    PressAt(ms, KeyOf(c));
    ms += gap_ms;
  }
}

std::optional<pc::KeyEvent> TestHost::PollKey() {
  if (keys_.empty() || keys_.front().at_us > now_us_) return std::nullopt;
  pc::KeyEvent k = keys_.front().key;
  keys_.pop_front();
  return k;
}

// --- serial

void VirtualLine::SetAlive(bool alive, std::string fault) {
  // Coming back to life starts a new session and drops what the program had not yet read. Calling
  // this on a line that is already alive only replaces the fault.
  if (alive && !alive_) {
    ++session_;
    to_program_.clear();
  }
  alive_ = alive;
  fault_ = std::move(fault);
}

VirtualLine& TestHost::AddLine(int com) {
  if (com < 1 || com > 4) throw std::out_of_range("test host: COM" + std::to_string(com));
  auto& line = lines_[com - 1];
  if (!line) line = std::make_unique<VirtualLine>(*this, com);
  return *line;
}

// The line is given the peer's address, so the peer must live for as long as the line may call it.
VirtualLine& TestHost::AttachPeer(int com, SerialPeer& peer) {
  VirtualLine& line = AddLine(com);
  line.SetPeer(&peer);
  return line;
}

VirtualLine* TestHost::GetLine(int com) {
  return com >= 1 && com <= 4 ? lines_[com - 1].get() : nullptr;
}

pc::SerialLine* TestHost::Line(int com) { return GetLine(com); }

std::string TestHost::Sent(int com) const {
  std::string s;
  for (const auto& w : wire_)
    if (w.com == com && w.dir == WireByte::Dir::kToPeer) s += static_cast<char>(w.byte);
  return s;
}

std::string TestHost::Received(int com) const {
  std::string s;
  for (const auto& w : wire_)
    if (w.com == com && w.dir == WireByte::Dir::kToProgram) s += static_cast<char>(w.byte);
  return s;
}

std::optional<uint64_t> TestHost::SentAtMs(std::string_view bytes, int com,
                                           uint64_t from_ms) const {
  std::string s;
  std::vector<uint64_t> times;
  for (const auto& w : wire_) {
    // Picks by the time the program handed the byte over, not by its arrival at the peer.
    if (w.com != com || w.dir != WireByte::Dir::kToPeer || w.sent_us < from_ms * 1000) continue;
    s += static_cast<char>(w.byte);
    times.push_back(w.sent_us);
  }
  size_t pos = s.find(bytes);
  // An empty text would be found at position 0 even with nothing sent, where times has no entry.
  // Otherwise s and times have grown together, and the match position is the index of its first
  // byte's time.
  if (pos == std::string::npos || bytes.empty()) return std::nullopt;
  return times[pos] / 1000;
}

// --- speaker

void TestHost::Tone(unsigned hz) {
  // A tone is recorded when it changes or stops, so one still sounding is not in tones_ yet. 440
  // Hz from 100 to 300 ms is recorded with start 100 and length 200; asking for the same pitch
  // again does not split it.
  if (hz == tone_hz_) return;
  if (tone_hz_)
    tones_.push_back(ToneRecord{tone_hz_, tone_start_us_ / 1000,
                                (now_us_ - tone_start_us_) / 1000});
  tone_hz_ = hz;
  tone_start_us_ = now_us_;
}

// --- printer

bool TestHost::PrinterOpen() {
  if (printer_offline_) return false;
  // Each successful open begins a new job, and PrinterWrite adds to the last one.
  print_jobs_.emplace_back();
  printer_open_ = true;
  return true;
}

bool TestHost::PrinterWrite(uint8_t byte) {
  // The byte count runs on across jobs. With printer_fail_after_ at 3, the fourth byte and all
  // after it are refused.
  if (!printer_open_ || printer_bytes_ >= printer_fail_after_) return false;
  ++printer_bytes_;
  print_jobs_.back() += static_cast<char>(byte);
  return true;
}

bool TestHost::PrinterClose() {
  // The printer is closed afterwards in any case; the result is false if it was not open or is set
  // to refuse.
  bool was_open = printer_open_;
  printer_open_ = false;
  return was_open && !printer_refuses_;
}

// --- DOS services

std::optional<std::string> TestHost::GetEnv(const std::string& name) {
  // An exact match wins over one that differs only in case.
  auto it = env_.find(name);
  if (it != env_.end()) return it->second;
  // DOS keeps names in capitals: a name matches in any case.
  for (const auto& [key, value] : env_) {
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
          // toupper is undefined for negative values, which a plain char above 7Fh may have.
          return std::toupper(static_cast<unsigned char>(a)) ==
                 std::toupper(static_cast<unsigned char>(b));
        }))
      return value;
  }
  return std::nullopt;
}

int TestHost::RunChild(const std::string& program, const std::string& tail) {
  // Recorded before the failure check, so that a child that could not be run is listed too.
  children_.push_back(ChildRun{program, tail, NowMs()});
  if (child_fails_) return -1;
  int code = child_fn_ ? child_fn_(children_.back()) : child_exit_;
  // While the child runs the serial interrupt goes on: each arriving byte is serviced.
  const uint64_t end = now_us_ + uint64_t{child_ms_} * 1000;
  while (now_us_ < end) {
    // Returns at each arrival, or at the end. Bytes already there do not count as arrivals, so the
    // loop moves on even if one stays unread.
    AdvanceTo(end, true);
    pc::Service();
  }
  return code;
}

// --- files

std::string TestHost::Path(const std::string& name) const {
  // An absolute name is used as it is, and an empty one stays empty; the rest lie in the temporary
  // directory.
  return name.empty() || name[0] == '/' ? name : dir_ + "/" + name;
}

void TestHost::WriteFile(const std::string& name, std::string_view bytes) {
  const std::string path = Path(name);
  files_.Touch(path);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  bool ok = fd >= 0;
  // write may take only part of the bytes, so the loop goes on from where it stopped. An
  // interrupted call is repeated; a result of 0 counts as failure, as the loop might otherwise
  // never end.
  for (size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // close can report an error that write did not.
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (!ok) throw std::runtime_error("test host: cannot write " + path);
}

std::optional<std::string> TestHost::ReadFile(const std::string& name) const {
  // Reads directly, not through files_, so neither unreadable nor bytes_read plays a part. An
  // empty file gives an empty string, a file that cannot be opened nullopt.
  std::ifstream f(Path(name), std::ios::binary);
  if (!f) return std::nullopt;
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void TestHost::MakeDir(const std::string& name) {
  files_.Touch(Path(name));
  std::filesystem::create_directories(Path(name));
}

bool TestHost::SetLocale(const std::string& name) {
  const char* now = std::setlocale(LC_ALL, nullptr);
  // Copied, because the next setlocale may overwrite the string it returned.
  const std::string before = now ? now : "C";
  bool found = std::setlocale(LC_ALL, name.c_str()) != nullptr;
#ifdef KOBA_TEST_LOCALES
  if (!found) {
    const char* locpath = std::getenv("LOCPATH");
    const std::optional<std::string> kept = locpath ? std::optional<std::string>(locpath) : std::nullopt;
    // The test locales are searched only for this one attempt; LOCPATH is then put back, or
    // removed if it was not set.
    setenv("LOCPATH", KOBA_TEST_LOCALES, 1);
    found = std::setlocale(LC_ALL, name.c_str()) != nullptr;
    if (kept) setenv("LOCPATH", kept->c_str(), 1); else unsetenv("LOCPATH");
  }
#endif
  // Only the first change saves the old locale, so the destructor goes back to the one before all
  // changes.
  if (found && !saved_locale_) saved_locale_ = before;
  return found;
}

void TestHost::MakeFifo(const std::string& name) {
  files_.Touch(Path(name));
  if (::mkfifo(Path(name).c_str(), 0666) != 0) throw std::runtime_error("mkfifo " + name);
}

void TestHost::MakeSocket(const std::string& name) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = Path(name);
  files_.Touch(path);
  // Leaves room for the terminating zero, which the zeroed addr supplies.
  if (path.size() >= sizeof addr.sun_path) throw std::runtime_error("socket path too long");
  path.copy(addr.sun_path, path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  // Closing the socket does not remove its name from the directory, and the name is all that is
  // wanted.
  if (fd >= 0) ::close(fd);
  if (!bound) throw std::runtime_error("socket " + name);
}

void TestHost::MakeLink(const std::string& name, const std::string& target) {
  files_.Touch(Path(name));
  // The target is stored as given, without Path: a relative one is resolved from the link's own
  // directory.
  std::filesystem::create_symlink(target, Path(name));
}

// --- screen

std::string TestHost::RowText(int row) const { return Text(1, row, pc::kColumns); }

// Columns and rows count from 1 here and from 0 in the video memory. The text ends at the right
// edge, and a length of 0 or less gives an empty string.
std::string TestHost::Text(int col, int row, int length) const {
  const pc::Video& screen = Screen();
  std::string s;
  s.reserve(static_cast<size_t>(std::max(length, 0)));
  for (int c = col; c < col + length && c <= pc::kColumns; ++c)
    s += static_cast<char>(screen.At(c - 1, row - 1).ch);
  return s;
}

std::string TestHost::ScreenText() const {
  std::string out;
  for (int r = 1; r <= Rows(); ++r) {
    std::string line = RowText(r);
    // For a blank row nothing is found, and npos + 1 is 0, so the whole line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    out += line;
    if (r < Rows()) out += '\n';
  }
  return out;
}

}  // namespace testhost

namespace testhost {

// --- keeping the host's state

void VirtualLine::Members(pc::GlobalState& each) {
  each(refusal_);
  each(peer_);
  each(alive_);
  each(session_);
  each(fault_);
  each(modem_status_);
  each(params_);
  each(configurations_);
  each(dtr_);
  each(rts_);
  each(to_program_);
  each(to_peer_);
  each(to_program_free_);
  each(to_peer_free_);
}

// Names the state that Keep saves and Restore puts back; a new member that a program can change
// needs a line here, or its value outlives Restore. LocalTime's cache can be left out, since it
// depends only on the second it is compared with.
void TestHost::Members(pc::GlobalState& each) {
  each(files_.budget);
  each(files_.read_only);
  each(files_.unreadable);
  each(config_);
  each(start_mode_);
  each(start_utc_seconds_);
  each(utc_offset_minutes_);
  each(now_us_);
  each(polls_);
  each(stop_at_us_);
  each(ending_begun_);
  each(limit_us_);
  each(end_at_us_);
  each(stop_when_);
  each(actions_);
  each(stop_reason_);
  each(keys_);
  for (auto& line : lines_)
    if (line) line->Members(each);
  each(wire_);
  each(tones_);
  each(tone_hz_);
  each(tone_start_us_);
  each(printer_offline_);
  each(printer_open_);
  each(printer_refuses_);
  each(printer_fail_after_);
  each(printer_bytes_);
  each(print_jobs_);
  each(printer_fault_);
  each(child_exit_);
  each(child_ms_);
  each(child_fails_);
  each(child_fn_);
  each(children_);
  each(env_);
  each(presents_);
  each(rig_);
}

TestHost::Kept TestHost::Keep() {
  Kept kept;
  Members(kept.members);
  namespace fs = std::filesystem;
  for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
    const std::string name = fs::relative(entry.path(), dir_).string();
    if (entry.is_directory()) {
      // The iterator reports a directory before what is in it, so kept.dirs has parents first, as
      // RestoreDirectory needs to create them one level at a time.
      kept.dirs.push_back(name);
    } else if (entry.is_regular_file()) {
      std::optional<std::string> bytes = ReadFile(name);
      if (bytes) kept.files[name] = *bytes;
    }
  }
  kept.cwd = files_.CurrentDir();
  // From here on, touched holds just what differs from this copy.
  files_.touched.clear();
  return kept;
}

// Open handles are closed before the files are put back, and the current directory comes last,
// because it may have to be made again first. The copy is not changed and can be restored
// repeatedly.
void TestHost::Restore(const Kept& kept) {
  kept.members.Restore();
  files_.CloseAll();
  RestoreDirectory(kept);
  if (files_.CurrentDir() != kept.cwd) files_.ChangeDir(kept.cwd);
}

// Only the paths touched since are put back: a kept file is written again, anything else at a
// touched path is removed. A touched kept directory (renamed, removed) has the whole directory
// made anew.
void TestHost::RestoreDirectory(const Kept& kept) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The slash at the end keeps a neighbour whose name merely begins with root's from matching.
  const std::string root = files_.Resolve(dir_), prefix = root + "/";
  // Moved out because WriteFile below notes its paths in files_.touched, which must not grow while
  // it is being walked.
  const std::set<std::string> touched = std::move(files_.touched);
  bool whole = false;
  for (const std::string& path : touched)
    if (path == root || (path.compare(0, prefix.size(), prefix) == 0 &&
                         std::find(kept.dirs.begin(), kept.dirs.end(), path.substr(prefix.size())) !=
                             kept.dirs.end()))
      whole = true;
  if (whole) {
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path(), ec);
    for (const auto& name : kept.dirs) fs::create_directory(fs::path(dir_) / name, ec);
    for (const auto& [name, bytes] : kept.files) WriteFile(name, bytes);
  } else {
    for (const std::string& path : touched) {
      if (path.compare(0, prefix.size(), prefix) != 0) continue;  // outside: never kept
      const auto file = kept.files.find(path.substr(prefix.size()));
      // What was not kept is taken away: a file (nearly always) with one unlink.
      if (file == kept.files.end()) {
        // unlink fails on a directory, which then goes with all its contents; ENOENT means that
        // the path is already gone.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) fs::remove_all(path, ec);
        continue;
      }
      // Looks at the path itself without following links: a link put in place of a kept file is
      // removed, not written through.
      if (!fs::is_regular_file(fs::symlink_status(path, ec))) fs::remove_all(path, ec);
      WriteFile(file->first, file->second);
    }
  }
  // Drops the paths that WriteFile has just noted; the directory again matches the copy.
  files_.touched.clear();
}

}  // namespace testhost
