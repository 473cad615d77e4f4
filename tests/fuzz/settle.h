// The end of a whole-program fuzz run, as the operator makes it (Alt-X, then Y) once the
// program has done with what it was given, in place of a generous fixed time: a run costs what
// the program does, not the idle seconds after it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/main_loop.h"
#include "host/test/keys.h"
#include "host/test/test_host.h"
#include "link/command_channel.h"
#include "link/controller.h"
#include "link/serial_port.h"
#include "program/core_fixture.h"

namespace fuzztest {

// Nothing is under way on COM1 or at the keyboard: the controller has nothing more to send, no
// byte is on the line either way, none waits in the receive ring, none in the transmit queue
// that may go out, and no key waits in the host (nor the LF that follows an Enter).
inline bool Quiet(coretest::CoreRun& run) {
  const testhost::VirtualLine* line = run.host.GetLine(1);
  return run.peer.NextEventUs() == testhost::SerialPeer::kNever && line &&
         line->InFlight() == 0 && line->ToPeerInFlight() == 0 && !koba::CharReady() &&
         !koba::QueuedToSend() && run.host.KeysWaiting() == 0 && koba::PendingKeys.count == 0;
}

// Once the harness has typed and sent everything it will (`done` holds, looked at every wait),
// the run is watched until it is quiet; from then on, two status requests have gone out and
// been answered (the first poll comes once whatever the input started has run its course,
// the second once what that answer started has too), or, where the program sends none (dumb
// terminal mode, the controller's XOFF), kQuietMs have passed, and it is quiet again. The
// operator asks to end ask_ms later (the input chooses: up to a poll period, so that the keys
// come in every part of it, a pause that a key ends included): `look` sees the screen and the
// wire then, and Alt-X and, 100 ms later, Y follow. At latest_ms the end comes whatever the
// program is doing.
class SettledEnd {
 public:
  static constexpr uint64_t kQuietMs = 4000;

  SettledEnd(coretest::CoreRun& run, std::function<bool()> done, uint64_t ask_ms,
             uint64_t latest_ms, std::function<void()> look)
      : state_(std::make_shared<State>(State{run, std::move(done), std::move(look)})) {
    std::shared_ptr<State> s = state_;
    run.host.StopWhen([s, ask_ms] {
      if (!s->settled && s->Settled()) {
        s->settled = true;
        s->run.host.At(s->run.host.NowMs() + ask_ms, [s] { s->End(); });
      }
      return false;
    });
    run.host.At(latest_ms, [s] { s->End(); });
  }

  bool Ended() const { return state_->ended; }
  uint64_t AtMs() const { return state_->at_ms; }  // when the end was asked for

 private:
  struct State {
    coretest::CoreRun& run;
    std::function<bool()> done;
    std::function<void()> look;
    bool settled = false, ended = false;
    uint64_t at_ms = 0;
    bool quiet_seen = false;
    uint64_t quiet_us = 0;  // the first quiet look
    size_t requests = 0;    // status requests sent since
    size_t wire_seen = 0;   // how far the wire log was looked through for them

    bool Settled() {
      if (!quiet_seen) {
        if (!done() || !Quiet(run)) return false;
        quiet_seen = true;
        quiet_us = run.host.NowUs();
        wire_seen = run.host.Wire().size();
        return false;
      }
      const std::vector<testhost::WireByte>& wire = run.host.Wire();
      for (; wire_seen < wire.size(); ++wire_seen)
        if (wire[wire_seen].com == 1 && wire[wire_seen].dir == testhost::WireByte::Dir::kToPeer &&
            wire[wire_seen].byte == koba::ptc::StatusRequest)
          ++requests;
      return (requests >= 2 || run.host.NowUs() >= quiet_us + kQuietMs * 1000) && Quiet(run);
    }
    void End() {
      if (ended) return;
      ended = true;
      at_ms = run.host.NowMs();
      look();
      run.host.PressAt(at_ms, testhost::keys::Alt('x'));
      run.host.PressAt(at_ms + 100, testhost::keys::Char('y'));
    }
  };
  std::shared_ptr<State> state_;
};

}  // namespace fuzztest
