// The virtual test host: a pc::Host whose clock moves only when the program waits, with keys
// queued at virtual times, serial lines to in-process peers with a wire log, recorded tones, a
// printer sink, a child-program stub, an environment and a fresh working directory.
//
// A whole-program test has four steps: keys in, run, stop, inspect.
//
//   testhost::TestHost host;
//   testhost::ScriptedPeer ptc;                  // or the controller stand-in as a SerialPeer
//   host.AttachPeer(1, ptc);                     // COM1's line leads to the peer
//   host.WriteFile("KOBA.INI", ini);             // files in the host's fresh directory
//   host.PressAt(8000, keys::Alt('x'));          // keys at virtual milliseconds ...
//   host.Press(keys::Char('y'));                 // ... or after everything queued so far
//   host.StopAt(12000);                          // or StopWhen([&] { return ...; })
//   testhost::RunResult r = host.Run([] { koba::ProgramRun(); });
//   EXPECT_EQ(r.end, testhost::RunResult::End::kExit) << r.Describe();
//   EXPECT_EQ(host.Text(22, 1, 5), "12:00");     // screen cells, 1-based (column, row)
//   EXPECT_EQ(testhost::Visible(host.Sent(1).substr(0, 4)), "<1B>PT<0D>");
//   EXPECT_EQ(host.SentAtMs("reset\r"), 740u);   // when the bytes went on the wire
//
// Time: NowUs() starts at 0 and advances only inside WaitUntil (pc's Delay, WaitEvent, ReadKey),
// to the deadline or to the next key, byte arrival or peer event, whichever comes first, and
// inside WaitForKey (pc's PauseForKey), which sleeps through byte arrivals as the real host
// leaves them in the kernel: the bytes travel and the peers act on the way, and what has
// arrived reaches the UART when the wait ends. A run
// ends when it returns, at Halt (ProgramExit) or a run-time error (RunError), or when a wait
// reaches StopAt, finds StopWhen true, or passes the time limit (default one virtual hour).
// A program that polls a status (a port read, KeyPressed) a thousand times without waiting
// makes 1 ms pass, so a polling loop cannot hang a test. At(ms, action) runs test code at a
// virtual time inside the run (make a line vanish, look at the screen, queue keys).
// A COM port has a UART only once the test gives it a line (AttachPeer or AddLine).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/calendar.h"
#include "host/posix/files.h"
#include "host/test/keys.h"
#include "host/test/serial_peer.h"
#include "pc/host.h"
#include "pc/machine.h"
#include "pc/state.h"
#include "pc/video.h"

namespace testhost {

class TestHost;

// The host's file system with a disk that can fill up: once the budget of bytes is used, every
// write comes back short, as a full disk writes on DOS. Its directory can be made read-only:
// nothing can then be made, replaced, renamed, erased or opened for writing in it (whoever the
// tests run as).
class FillingFiles : public hostposix::PosixFiles {
 public:
  using PosixFiles::PosixFiles;
  int Open(const std::string& path, Mode mode, int& handle) override;
  int Create(const std::string& path, int& handle) override;
  int Read(int handle, void* buffer, uint32_t count, uint32_t& got) override;
  int Write(int handle, const void* data, uint32_t count, uint32_t& written) override;
  int Erase(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Replace(const std::string& from, const std::string& to) override;
  size_t budget = SIZE_MAX;  // bytes that still fit
  uint64_t bytes_read = 0;   // every byte read from any file
  bool read_only = false;
  // Paths (as the program names them) of files without read permission: an open that reads
  // is refused, while making the file anew is not.
  std::set<std::string> unreadable;
  // Every path (absolute, lexically cleaned) that a call may have changed since the host was
  // kept: a file opened for writing or made, a name given or taken away.
  std::set<std::string> touched;
  void Touch(const std::string& path) { touched.insert(Resolve(path)); }
};

// One byte on a serial wire: from the program to the peer or back, with the virtual time at
// which it went onto the wire (handed to the line by the program, sent by the peer) and the time
// it reached the other end.
struct WireByte {
  enum class Dir : uint8_t { kToPeer, kToProgram };
  int com;
  Dir dir;
  uint8_t byte;
  uint64_t sent_us;
  uint64_t arrive_us;
};

// Bytes made readable: printable ASCII as it is, every other byte as <hh> (upper-case hex).
std::string Visible(std::string_view bytes);

// A tone of the speaker (recorded when it ends).
struct ToneRecord {
  unsigned hz;
  uint64_t start_ms;
  uint64_t length_ms;
  bool operator==(const ToneRecord&) const = default;
};

// A virtual serial line between one COM port's UART and a peer. Each byte takes 10 bit times at
// the peer's Baud() (9600 without a peer) in either direction.
class VirtualLine : public pc::SerialLine, public PeerLink {
 public:
  VirtualLine(TestHost& host, int com) : host_(host), com_(com) {}

  // pc::SerialLine
  bool Alive() override { return alive_; }
  void Configure(const pc::LineParams& params) override;
  void SetControl(bool dtr, bool rts) override;
  uint8_t ModemStatus() override { return modem_status_; }
  std::optional<uint8_t> Receive() override;
  void Transmit(uint8_t byte) override;
  uint32_t Session() override { return session_; }
  std::string Fault() override { return alive_ ? std::string() : fault_; }
  // PeerLink
  void Send(uint8_t byte) override;
  size_t InFlight() const override { return to_program_.size(); }

  // The test's side.
  // A line that comes alive again is a new device (a new session); bytes that were on their way
  // to the program when it went are lost with it.
  void SetAlive(bool alive, std::string fault = "went away");
  // A device that is there until the program programs its UART, and then cannot be taken (another
  // program holds it): the line goes dead with this fault then.
  void RefuseWhenTaken(std::string fault) { refusal_ = std::move(fault); }
  void SetModemStatus(uint8_t bits) { modem_status_ = bits; }  // pc::ModemStatusBits
  const pc::LineParams& Params() const { return params_; }
  const std::vector<pc::LineParams>& Configurations() const { return configurations_; }
  bool Dtr() const { return dtr_; }
  bool Rts() const { return rts_; }
  SerialPeer* Peer() const { return peer_; }
  void SetPeer(SerialPeer* peer) { peer_ = peer; }
  uint64_t ByteTimeUs() const;
  // Bytes the program has handed to the line that have not yet reached the peer.
  size_t ToPeerInFlight() const { return to_peer_.size(); }

 private:
  friend class TestHost;
  std::string refusal_;
  struct Timed {
    uint8_t byte;
    uint64_t at;
  };
  TestHost& host_;
  int com_;
  SerialPeer* peer_ = nullptr;
  bool alive_ = true;
  uint32_t session_ = 1;
  std::string fault_;
  uint8_t modem_status_ = pc::kCts | pc::kDsr;
  pc::LineParams params_;
  std::vector<pc::LineParams> configurations_;
  bool dtr_ = false, rts_ = false;
  std::deque<Timed> to_program_, to_peer_;
  uint64_t to_program_free_ = 0, to_peer_free_ = 0;  // when the wire is free again
  void Members(pc::GlobalState& each);
};

// How a run ended.
struct RunResult {
  enum class End { kReturned, kExit, kRunError, kStopped };
  End end = End::kReturned;
  int code = 0;        // exit code (kExit), error code (kRunError)
  std::string where;   // error location (kRunError), or what stopped the run (kStopped)
  uint64_t at_ms = 0;  // virtual time at the end
  std::string Describe() const;
};

// A child program as the stub saw it.
struct ChildRun {
  std::string program, tail;
  uint64_t start_ms;
};

class TestHost : public pc::Host {
 public:
  TestHost();
  ~TestHost() override;
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  // --- set-up, before the run
  pc::MachineConfig& Config() { return config_; }   // memory arena size, UART wiring
  void SetStartMode(uint8_t mode) { start_mode_ = mode; }  // 3 (default), 2 or 7
  // Local date and time at virtual time 0 (weekday is computed), in the zone of its
  // utc_offset_minutes. Default 1996-01-01 12:00:00 UTC.
  void SetStartTime(const pc::DateTime& t);
  // A new offset of the zone from now on, as a change of summer time makes it: the local clock
  // jumps by the difference, the UTC clock runs on.
  void SetUtcOffset(int minutes) { utc_offset_minutes_ = minutes; }
  void SetEnv(const std::string& name, const std::string& value) { env_[name] = value; }
  void UnsetEnv(const std::string& name) { env_.erase(name); }

  // --- running
  // Binds pc to this host and resets the machine (Run does it unless already attached here).
  void Attach();
  RunResult Run(const std::function<void()>& program);
  void StopAt(uint64_t ms) { stop_at_us_ = ms * 1000; }
  void StopWhen(std::function<bool()> predicate) { stop_when_ = std::move(predicate); }
  void SetTimeLimit(uint64_t ms) { limit_us_ = ms * 1000; }
  // Runs `action` when a wait reaches virtual time ms (after the bytes and peers up to then).
  void At(uint64_t ms, std::function<void()> action) { actions_.emplace(ms * 1000, std::move(action)); }
  uint64_t NowMs() const { return now_us_ / 1000; }
  // The host asks for an orderly ending from virtual time ms on, as the real host does on SIGTERM
  // or SIGHUP: EndRequested holds from then, and the request wakes a wait as the signal does.
  void RequestEndAt(uint64_t ms) { end_at_us_ = ms * 1000; }
  // Lets virtual time pass outside a run (peers act, bytes travel).
  void AdvanceMs(uint64_t ms) { AdvanceTo(now_us_ + ms * 1000, false); }

  // --- keys
  void Press(pc::KeyEvent key);  // after every key queued so far; at once when none waits
  void Type(std::string_view text);  // characters; CR, ESC and BS as their keys
  void PressAt(uint64_t ms, pc::KeyEvent key);
  void TypeAt(uint64_t ms, std::string_view text, unsigned gap_ms = 0);
  size_t KeysWaiting() const { return keys_.size(); }

  // --- serial lines (COM 1-4); a COM port without a line has no UART
  VirtualLine& AddLine(int com);  // a line without a peer: bytes sent go only to the wire log
  VirtualLine& AttachPeer(int com, SerialPeer& peer);
  VirtualLine* GetLine(int com);
  void SetLineAlive(int com, bool alive) { AddLine(com).SetAlive(alive); }
  const std::vector<WireByte>& Wire() const { return wire_; }
  std::string Sent(int com = 1) const;      // every byte the program sent on that line
  std::string Received(int com = 1) const;  // every byte the peer sent on that line
  // The virtual time (ms, when it went on the wire) of the first byte of the first occurrence of
  // `bytes` in what the program sent on that line, searching from the from_ms on.
  std::optional<uint64_t> SentAtMs(std::string_view bytes, int com = 1, uint64_t from_ms = 0) const;
  void ClearWire() { wire_.clear(); }

  // --- speaker
  const std::vector<ToneRecord>& Tones() const { return tones_; }
  unsigned ToneNow() const { return tone_hz_; }  // 0 when silent

  // --- printer
  void SetPrinterOffline(bool offline) { printer_offline_ = offline; }  // PrinterOpen fails
  void FailPrinterAfter(size_t bytes) { printer_fail_after_ = bytes; }  // writes fail from then
  void RefusePrintJobs(bool refuse) { printer_refuses_ = refuse; }  // PrinterClose fails
  void SetPrinterFault(std::string why) { printer_fault_ = std::move(why); }  // PrinterFault()
  const std::vector<std::string>& PrintJobs() const { return print_jobs_; }

  // --- the rig: none until the test tunes it
  void SetRigFrequency(uint64_t hz) { rig_ = {pc::RigStatus::State::kOk, hz}; }
  // A rig that stops answering keeps its last frequency, as a real host's reading does.
  void SetRigAnswering(bool answering) {
    rig_.state = answering ? pc::RigStatus::State::kOk : pc::RigStatus::State::kNotAnswering;
  }

  // --- child programs; while one runs (duration_ms of virtual time) serial interrupts are
  // serviced as bytes arrive
  void SetChildResult(int exit_code, unsigned duration_ms = 0) {
    child_exit_ = exit_code;
    child_ms_ = duration_ms;
  }
  void SetChildStartFails(bool fails) { child_fails_ = fails; }  // RunChild returns -1
  // Called for every child run instead of the fixed result (may write files, type keys).
  void OnChild(std::function<int(const ChildRun&)> child) { child_fn_ = std::move(child); }
  const std::vector<ChildRun>& Children() const { return children_; }

  // --- files in the host's fresh working directory (removed with the host)
  const std::string& Dir() const { return dir_; }
  hostposix::PosixFiles& PosixFs() { return files_; }
  std::string Path(const std::string& name) const;  // absolute path in the start directory
  void WriteFile(const std::string& name, std::string_view bytes);
  std::optional<std::string> ReadFile(const std::string& name) const;
  void MakeDir(const std::string& name);
  // Entries that are not files: a FIFO, a socket (bound and left, as a server that ended leaves
  // it), a symbolic link (to a device such as /dev/zero, or to anything else).
  void MakeFifo(const std::string& name);
  void MakeSocket(const std::string& name);
  void MakeLink(const std::string& name, const std::string& target);
  // The disk is full once this many more bytes have been written.
  void FillDiskAfter(size_t bytes) { files_.budget = bytes; }
  void SetReadOnlyDirectory(bool read_only) { files_.read_only = read_only; }
  void MakeUnreadable(const std::string& path) { files_.unreadable.insert(path); }

  // --- the locale, as the real host takes it from the environment (LANG, LC_*). The process's
  // locale becomes `name` (found among the system's locales or those the build made) until the
  // host ends; false when there is no such locale.
  bool SetLocale(const std::string& name);
  uint64_t BytesRead() const { return files_.bytes_read; }

  // --- the screen; columns 1-80 and rows 1-Rows(), as the program counts them
  const pc::Video& Screen() const { return pc::video(); }
  int Rows() const { return Screen().Rows(); }
  std::string RowText(int row) const;  // 80 CP437 bytes
  std::string Text(int col, int row, int length) const;
  uint8_t Char(int col, int row) const { return Screen().At(col - 1, row - 1).ch; }
  uint8_t Attr(int col, int row) const { return Screen().At(col - 1, row - 1).attr; }
  int CursorCol() const { return Screen().CursorCol() + 1; }
  int CursorRow() const { return Screen().CursorRow() + 1; }
  bool CursorVisible() const { return Screen().CursorVisible(); }
  std::string ScreenText() const;  // every row, trailing blanks cut, joined by '\n'
  int Presents() const { return presents_; }

  // --- pc::Host
  uint64_t NowUs() override { return now_us_; }
  pc::DateTime LocalTime() override;
  void WaitUntil(uint64_t deadline_us) override;
  void WaitForKey(uint64_t deadline_us) override;
  uint8_t StartMode() override { return start_mode_; }
  void Present(pc::Video& video) override {
    ++presents_;
    video.ClearDirty();
  }
  std::optional<pc::KeyEvent> PollKey() override;
  void Tone(unsigned hz) override;
  pc::SerialLine* Line(int com) override;
  bool PrinterOpen() override;
  bool PrinterWrite(uint8_t byte) override;
  bool PrinterClose() override;
  pc::RigStatus Rig() override { return rig_; }
  std::string PrinterFault() override { return printer_fault_; }
  pc::HostFiles& Files() override { return files_; }
  std::optional<std::string> GetEnv(const std::string& name) override;
  int RunChild(const std::string& program, const std::string& tail) override;
  void StatusPolled() override;
  void EndingBegun() override { ending_begun_ = true; }
  // The program has begun an ending (and opens no device any more).
  bool EndingWasBegun() const { return ending_begun_; }
  bool EndRequested() override { return now_us_ >= end_at_us_; }

  static constexpr int kPollsPerMs = 1000;

  // --- the host as it stands, kept to be put back as often as wanted: the clock, the stops,
  // keys, lines, wire log, tones, printer, children and the files of its directory (files the
  // program still has open are closed when it is put back). With the program's and the
  // machine's globals kept at the same moment, a run goes on from there each time alike. The
  // lines are those the host had when it was kept.
  struct Kept {
    pc::GlobalState members;
    std::map<std::string, std::string> files;  // path in the directory: contents
    std::vector<std::string> dirs;
    std::string cwd;
  };
  Kept Keep();
  void Restore(const Kept& kept);

 private:
  friend class VirtualLine;
  struct TimedKey {
    uint64_t at_us;
    pc::KeyEvent key;
  };
  void Wait(uint64_t deadline_us, bool serial_may_wake);
  // Moves the clock to target, delivering bytes and letting peers act on the way; with
  // wake_on_arrival it stops early when a byte reaches a UART's line.
  void AdvanceTo(uint64_t target_us, bool wake_on_arrival);
  void CheckStops();
  void RunActions();
  uint64_t NextArrival() const;  // the first byte arriving at a UART's line after now
  [[noreturn]] void Stop(const std::string& why);
  void Log(int com, WireByte::Dir dir, uint8_t byte, uint64_t sent, uint64_t arrive);
  void Members(pc::GlobalState& each);
  void RestoreDirectory(const Kept& kept);

  std::string dir_;
  FillingFiles files_;
  pc::MachineConfig config_;
  uint8_t start_mode_ = 3;
  int64_t start_utc_seconds_;  // the start as seconds since 1970-01-01 UTC
  int utc_offset_minutes_ = 0;
  int64_t date_days_ = INT64_MIN;  // the day whose civil date LocalTime last worked out
  int64_t time_second_ = INT64_MIN;  // the local second whose time LocalTime last worked out
  pc::DateTime time_;                  // that second's date and time
  calendar::CivilDate date_{};
  uint64_t now_us_ = 0;
  int polls_ = 0;
  uint64_t stop_at_us_ = UINT64_MAX;
  bool ending_begun_ = false;
  uint64_t limit_us_ = 3600ull * 1000 * 1000;
  uint64_t end_at_us_ = UINT64_MAX;
  std::function<bool()> stop_when_;
  std::multimap<uint64_t, std::function<void()>> actions_;
  std::string stop_reason_;
  std::deque<TimedKey> keys_;
  std::unique_ptr<VirtualLine> lines_[4];
  std::vector<WireByte> wire_;
  std::vector<ToneRecord> tones_;
  unsigned tone_hz_ = 0;
  uint64_t tone_start_us_ = 0;
  bool printer_offline_ = false, printer_open_ = false, printer_refuses_ = false;
  size_t printer_fail_after_ = SIZE_MAX, printer_bytes_ = 0;
  std::string printer_fault_;
  std::optional<std::string> saved_locale_;
  std::vector<std::string> print_jobs_;
  int child_exit_ = 0;
  unsigned child_ms_ = 0;
  bool child_fails_ = false;
  std::function<int(const ChildRun&)> child_fn_;
  std::vector<ChildRun> children_;
  std::map<std::string, std::string> env_;
  int presents_ = 0;
  pc::RigStatus rig_;
};

}  // namespace testhost
