// A whole program run against the controller stand-in, driven as an operator would: steps that
// each wait for their condition on the screen or the model, then type keys.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/program.h"
#include "host/test/test_host.h"
#include "ptcsim/virtual_peer.h"

namespace sessiontest {

// The operator's side of the session, step by step: each step waits for its condition, then
// acts (types keys) and the next step begins.
struct Step {
  std::string name;
  std::function<bool()> ready;
  std::function<void()> act;
};

class Session {
 public:
  explicit Session(const ptcsim::Options& options) : peer(options) { host.AttachPeer(1, peer); }

  testhost::TestHost host;
  ptcsim::VirtualPeer peer;
  std::vector<Step> steps;
  size_t step = 0;
  std::vector<uint64_t> step_ms;   // when each step acted
  std::set<std::string> wanted;    // texts to look out for on the screen
  std::set<std::string> seen;
  int code = -1;

  bool Transmitting() { return ptcsim::StatusTransmitting(peer.controller().Status()); }

  testhost::RunResult Run(uint64_t limit_ms) {
    uint64_t next_look = 0;
    host.SetTimeLimit(limit_ms);
    host.StopWhen([this, next_look]() mutable {
      if (host.NowMs() >= next_look) {
        next_look = host.NowMs() + 20;
        std::string screen = host.ScreenText();
        for (const auto& w : wanted)
          if (screen.find(w) != std::string::npos) seen.insert(w);
      }
      if (step < steps.size() && steps[step].ready()) {
        step_ms.push_back(host.NowMs());
        steps[step++].act();
      }
      return false;
    });
    return host.Run([this] { code = koba::ProgramRun(); });
  }
};

}  // namespace sessiontest
