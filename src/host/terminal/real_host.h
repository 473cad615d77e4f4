// The real Linux host: the user's terminal (ncursesw) as screen and keyboard, serial devices (or
// the controller stand-in with --demo) behind the COM ports, tones, the printer, the file system,
// child programs, and the signals that end or redraw a run.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/posix/files.h"
#include "host/posix/printer.h"
#include "host/posix/real_clock.h"
#include "host/rig/rig_reader.h"
#include "host/serial/tty_sysfs.h"
#include "host/sound/tone.h"
#include "host/terminal/keys.h"
#include "host/terminal/present_pacer.h"
#include "host/terminal/screen.h"
#include "pc/host.h"

namespace hostreal {

class TtyDevice;
class TtyLine;
class DemoLine;

struct RealHostOptions {
  std::string port;            // --port: the device of every COM port without its KOBA_COMn
  bool demo = false;           // --demo: every COM port leads to the controller stand-in
  std::string printer;         // --printer: the CUPS destination
  std::string printer_device;  // --printer-device: a device or file instead of lp
  unsigned escape_window_ms = 300;  // Esc waits this long for a second key (KOBA_ESCDELAY)
  std::optional<hostrig::RigChoice> rig;  // --rig: the radio whose frequency is read
  SystemRoots roots;                // where the kernel's tty attributes are read (fake in tests)
  // Where the UUCP lock files of the devices go: the first of them that can be written.
  std::vector<std::string> lock_dirs = {"/var/lock", "/run/lock"};
};

// The device of COM n (1-4): $KOBA_COMn, else --port, else /dev/ttyS0 .. /dev/ttyS3.
std::string ComPath(int com, const std::string& port);
// Whether that device was named (by KOBA_COMn or --port) rather than taken by default.
bool ComPathNamed(int com, const std::string& port);

class RealHost : public pc::Host {
 public:
  static constexpr uint64_t kBurstUs = 15000;  // Esc and a key this close came together
  static constexpr uint64_t kEndGraceUs = 2000000;
  static constexpr uint64_t kUnpolledKeysUs = 10000;  // the terminal unpolled, read this often
  static constexpr uint64_t kSerialWakeUs = 20000;    // shorter waits sleep through serial bytes
  static constexpr uint64_t kAnswerUs = 5000;  // after a byte sent, its answer is taken this late
  static constexpr uint64_t kPresentSlackUs = 10000;  // a presentation waits this long for a wait's end

  // Installs the signal handlers (see posix_signals.h); Start takes the terminal.
  explicit RealHost(RealHostOptions options);
  ~RealHost() override;
  RealHost(const RealHost&) = delete;
  RealHost& operator=(const RealHost&) = delete;

  // Takes over the terminal; false with a reason when it cannot.
  bool Start(std::string& error);
  // Gives the terminal back as it was found; safe to call more than once.
  void Stop();
  // What the user should read after the end (a serial device in use by another program ...).
  std::vector<std::string> Messages() const;

  // pc::Host
  uint64_t NowUs() override;
  pc::DateTime LocalTime() override;
  void WaitUntil(uint64_t deadline_us) override;
  void WaitForKey(uint64_t deadline_us) override;
  void WaitPaced(uint64_t deadline_us, uint64_t latest_us) override;
  uint8_t StartMode() override { return screen_.StartMode(); }
  void Present(pc::Video& video) override;
  std::optional<pc::KeyEvent> PollKey() override;
  void Tone(unsigned hz) override { tone_.Set(hz); }
  pc::SerialLine* Line(int com) override;
  unsigned LinesToAsk() override;
  bool PrinterOpen() override { return printer_.Open(); }
  bool PrinterWrite(uint8_t byte) override { return printer_.Write(byte); }
  bool PrinterClose() override { return printer_.Close(); }
  pc::RigStatus Rig() override { return rig_ ? rig_->Status() : pc::RigStatus{}; }
  std::string PrinterFault() override { return printer_.Fault(); }
  pc::HostFiles& Files() override { return files_; }
  std::optional<std::string> GetEnv(const std::string& name) override;
  int RunChild(const std::string& program, const std::string& tail) override;
  bool EndRequested() override;
  void EndingBegun() override;

 private:
  // Sleeps until deadline_us or a key (or a signal); a serial byte wakes it only when
  // serial_may_wake and the wait is long (a short one is slept out). A presentation that is
  // due is made as it ends unless !present_at_end.
  void Wait(uint64_t deadline_us, bool serial_may_wake, bool present_at_end = true);
  void PresentNow();
  void ReadKeys();
  void CheckSignals();
  void EnforceEnd();
  void ServiceDevices(bool readable_only);
  void ShowScreenText();

  RealHostOptions options_;
  hostposix::LocalClock local_clock_;
  Screen screen_;
  std::unique_ptr<KeyDecoder> decoder_;
  ToneOutput tone_;
  hostposix::PosixFiles files_;
  hostposix::PrinterPipe printer_;
  std::unique_ptr<hostrig::RigReader> rig_;
  std::map<std::string, std::shared_ptr<TtyDevice>> devices_;
  std::unique_ptr<pc::SerialLine> lines_[4];
  TtyLine* tty_lines_[4] = {};  // lines_ that are serial devices (not the stand-in of --demo)
  DemoLine* demo_lines_[4] = {};  // lines_ that are the stand-in of --demo
  pc::Video* video_ = nullptr;
  PresentPacer pacer_;
  bool key_given_ = false;  // a key went to the program since the last presentation
  int end_signal_ = 0;
  bool terminal_gone_ = false;
  // The terminal is read when the host's poll found it readable, and otherwise only now and
  // then, so that the program's many keyboard tests cost no system calls.
  bool keys_readable_ = true;
  uint64_t keys_read_us_ = 0;
  bool child_running_ = false;  // the terminal and its keys are the child's
  uint64_t end_deadline_us_ = 0;
};

}  // namespace hostreal
