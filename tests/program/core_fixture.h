// Whole-program runs of koba on the test host for the core's tests: a small controller that
// answers the set-up and the status requests, and a fixture that runs the program against it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/program.h"
#include "core/startup.h"
#include "host/test/serial_peer.h"
#include "host/test/test_host.h"
#include "link/serial_port.h"
#include "pc/machine.h"
#include "pc/state.h"
#include "program/ini_fixture.h"

namespace coretest {

// Status bytes: link code in bits 6-4, transmitting in bit 3, protocol state in bits 2-0.
constexpr uint8_t kStandbyIdle = 0x03;     // link 000, protocol IDLE
constexpr uint8_t kConnectedTraf = 0x22;   // link 010 (PACTOR link), protocol TRAF
constexpr uint8_t kListenIdle = 0x63;      // link 110, protocol IDLE

// The controller as the set-up and the main loop need it: every "reset" CR is answered with the
// next banner (the last one repeats; an empty banner answers nothing), every status request 1Eh
// with 1Eh and the status byte of the moment; bytes can be sent at set virtual times.
class CorePeer : public testhost::SerialPeer {
 public:
  std::vector<std::string> banners{"PTC-II Pactor v.2.1\r"};
  std::function<uint8_t(uint64_t ms)> status = [](uint64_t) { return kStandbyIdle; };
  bool answers_status = true;  // false: as a controller that is not in terminal mode 3
  unsigned resets = 0;
  std::string got;

  void SendAt(uint64_t ms, const std::string& bytes) { sends_.emplace(ms * 1000, bytes); }

  void Receive(uint8_t byte, uint64_t now_us, testhost::PeerLink& link) override {
    got += static_cast<char>(byte);
    if (byte == 0x1E && answers_status) {
      link.Send(0x1E);
      link.Send(status(now_us / 1000));
    }
    static const std::string reset = "reset\r";
    if (got.size() >= reset.size() && got.compare(got.size() - reset.size(), reset.size(), reset) == 0) {
      const std::string& banner = banners[std::min<size_t>(resets, banners.size() - 1)];
      ++resets;
      for (char c : banner) link.Send(static_cast<uint8_t>(c));
    }
  }
  void Advance(uint64_t now_us, testhost::PeerLink& link) override {
    while (!sends_.empty() && sends_.begin()->first <= now_us) {
      std::string bytes = sends_.begin()->second;
      sends_.erase(sends_.begin());
      for (char c : bytes) link.Send(static_cast<uint8_t>(c));
    }
  }
  uint64_t NextEventUs() const override {
    return sends_.empty() ? kNever : sends_.begin()->first;
  }

 private:
  std::multimap<uint64_t, std::string> sends_;
};

// One byte the program sent, with the virtual time (microseconds) it went on the wire.
struct SentByte {
  uint64_t us;
  uint8_t byte;
  bool operator==(const SentByte&) const = default;
};

// The built-in set-up ends here: a title of three display times (6000 ms), then the status
// request that looks for a link (20 ms) and the set-up sequence of 4420 ms; the first pass of
// the main loop polls at once.
constexpr uint64_t kSetUpEndMs = 10440;

class CoreRun {
 public:
  testhost::TestHost host;
  CorePeer peer;
  int code = -1;

  // Texts to look out for on the message line (the last row), each with how often it came up
  // during the run. Go looks for them at every wait when there are any (the test sets no
  // StopWhen of its own then).
  std::map<std::string, int> messages;

  // In a directory with the KOBA.INI of the built-in values, so that the set-up keeps its
  // designed times (a missing file costs the message and its warning first).
  // The program starts as a process starts it, whatever ran in this process before.
  CoreRun() {
    koba::ResetProgram();
    host.AttachPeer(1, peer);
    host.WriteFile("KOBA.INI", initest::IniText(initest::BuiltInLines()));
  }

  // Runs the program (or the rest of a kept run: koba::ProgramRunFromMainLoop).
  testhost::RunResult Go(int (*program)() = koba::ProgramRun) {
    if (!messages.empty()) {
      host.StopWhen([this, shown = std::map<std::string, bool>()]() mutable {
        const std::string row = host.RowText(host.Rows());
        for (auto& [text, times] : messages) {
          const bool now = row.find(text) != std::string::npos;
          if (now && !shown[text]) ++times;
          shown[text] = now;
        }
        return false;
      });
    }
    return host.Run([this, program] { code = program(); });
  }

  // What the program sent on COM1 from from_ms on, as bytes with their times.
  std::vector<SentByte> SentFrom(uint64_t from_ms, bool drop_status_requests = false) const {
    std::vector<SentByte> out;
    for (const auto& w : host.Wire()) {
      if (w.com != 1 || w.dir != testhost::WireByte::Dir::kToPeer || w.sent_us < from_ms * 1000)
        continue;
      if (drop_status_requests && w.byte == 0x1E) continue;
      out.push_back(SentByte{w.sent_us, w.byte});
    }
    return out;
  }
  std::string SentTextFrom(uint64_t from_ms, bool drop_status_requests = false) const {
    std::string s;
    for (const auto& b : SentFrom(from_ms, drop_status_requests)) s += static_cast<char>(b.byte);
    return s;
  }
  // How many status requests went out in [from_ms, to_ms).
  size_t StatusRequests(uint64_t from_ms, uint64_t to_ms) const {
    size_t n = 0;
    for (const auto& b : SentFrom(from_ms))
      if (b.byte == 0x1E && b.us < to_ms * 1000) ++n;
    return n;
  }
};

// A run set up once and kept as its main loop begins: the program's globals, the machine's, the
// host's (its files included) and the controller's. Each Fresh puts all of it back, so that a
// run goes on from there with Go(koba::ProgramRunFromMainLoop) as a run from the start would
// from that moment, without the start-up's cost.
class KeptRun {
 public:
  // The set-up with this KOBA.INI; `prepare` sets the run up further before it starts.
  explicit KeptRun(const std::string& ini, const std::function<void(CoreRun&)>& prepare = {}) {
    run_.host.WriteFile("KOBA.INI", ini);
    if (prepare) prepare(run_);
    set_up_ = run_.host.Run([] {
      koba::StartUp();
      koba::SetUpController();
    });
    koba::ProgramGlobals(program_);
    pc::MachineGlobals(machine_);
    host_ = run_.host.Keep();
    peer_ = run_.peer;
  }
  KeptRun(const KeptRun&) = delete;
  KeptRun& operator=(const KeptRun&) = delete;

  // How the set-up ended: kReturned unless it ended the program or was stopped.
  const testhost::RunResult& SetUp() const { return set_up_; }
  uint64_t SetUpEndMs() const { return set_up_.at_ms; }

  // The run as it was kept.
  CoreRun& Fresh() {
    program_.Restore();
    machine_.Restore();
    run_.host.Restore(host_);
    run_.peer = peer_;
    run_.code = -1;
    run_.messages.clear();
    return run_;
  }

 private:
  CoreRun run_;
  testhost::RunResult set_up_;
  pc::GlobalState program_, machine_;
  testhost::TestHost::Kept host_;
  CorePeer peer_;
};

}  // namespace coretest
