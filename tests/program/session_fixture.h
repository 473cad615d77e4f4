// A whole program run against the controller stand-in, driven as an operator would: steps that
// each wait for their condition on the screen or the model, then type keys. What went on the
// wire, what the message line said and which tones sounded can be looked at afterwards.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "config/settings.h"
#include "core/main_loop.h"
#include "core/program.h"
#include "host/test/test_host.h"
#include "link/receive_stream.h"
#include "link/serial_port.h"
#include "program/ini_fixture.h"
#include "ptcsim/virtual_peer.h"

namespace sessiontest {

// The operator's side of the session, step by step: each step waits for its condition, then
// acts (types keys) and the next step begins.
struct Step {
  std::string name;
  std::function<bool()> ready;
  std::function<void()> act;
};

// One byte the program sent, with the virtual time (ms) it went on the wire.
struct Sent {
  uint64_t ms;
  char byte;
};

class Session {
 public:
  // In a directory with the KOBA.INI of the built-in values (the set-up keeps its designed times).
  // The program starts as a process starts it, whatever ran in this process before.
  explicit Session(const ptcsim::Options& options = {}) : peer(options) {
    koba::ResetProgram();
    host.AttachPeer(1, peer);
    host.WriteFile("KOBA.INI", initest::IniText(initest::BuiltInLines()));
  }

  testhost::TestHost host;
  ptcsim::VirtualPeer peer;
  std::vector<Step> steps;
  size_t step = 0;
  std::vector<uint64_t> step_ms;   // when each step acted
  std::set<std::string> wanted;    // texts to look out for on the screen
  std::set<std::string> seen;
  std::vector<std::string> messages;  // every message line ("****  text  ****") in turn
  int code = -1;

  bool Transmitting() { return ptcsim::StatusTransmitting(peer.controller().Status()); }

  // Presses a command key and notes in `start` when the main loop takes it (the press time
  // until then): the command's bytes follow from that moment, even when a status request
  // went out between the press and the key's pass.
  void PressCommand(pc::KeyEvent key, uint64_t& start) {
    start = host.NowMs();
    koba::KeyScan = 0;
    taken_scan_ = key.scan;
    taken_ms_ = &start;
    host.Press(key);
  }

  // The set-up is done and the first status report said standby.
  bool Standby() { return koba::LinkState == 'S' && host.NowMs() >= 12000; }
  // A step that waits ms after the step before (so that its signal has played, say).
  Step Settle(uint64_t ms = 2000) {
    return {"settled", [this, ms] { return host.NowMs() > step_ms.back() + ms; }, [] {}};
  }
  // Runs every step, then ends the run; fails unless every step was reached.
  ::testing::AssertionResult RunAllSteps(uint64_t limit_ms = 10 * 60'000) {
    steps.push_back({"end", [] { return true; }, [this] { host.StopAt(host.NowMs()); }});
    testhost::RunResult r = Run(limit_ms);
    if (step == steps.size()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << r.Describe() << " at step " << step << " ("
                                         << steps[step].name << ")\n" << host.ScreenText();
  }

  testhost::RunResult Run(uint64_t limit_ms) {
    uint64_t next_look = 0;
    host.SetTimeLimit(limit_ms);
    host.StopWhen([this, next_look]() mutable {
      if (taken_ms_ && koba::KeyScan == taken_scan_) {
        *taken_ms_ = host.NowMs();
        taken_ms_ = nullptr;
      }
      if (host.NowMs() >= next_look) {
        next_look = host.NowMs() + 20;
        Look();
      }
      if (step < steps.size() && steps[step].ready()) {
        step_ms.push_back(host.NowMs());
        steps[step++].act();
      }
      return false;
    });
    return host.Run([this] { code = koba::ProgramRun(); });
  }

  // What the program sent from from_ms on, up to (not including) the next status request:
  // the bytes of one command, which runs to its end before the main loop polls again.
  std::vector<Sent> CommandFrom(uint64_t from_ms) const {
    std::vector<Sent> out;
    for (const auto& w : host.Wire()) {
      if (w.com != 1 || w.dir != testhost::WireByte::Dir::kToPeer || w.sent_us < from_ms * 1000)
        continue;
      if (w.byte == 0x1E) break;
      out.push_back({w.sent_us / 1000, static_cast<char>(w.byte)});
    }
    return out;
  }
  std::string CommandTextFrom(uint64_t from_ms) const {
    std::string s;
    for (const Sent& b : CommandFrom(from_ms)) s += b.byte;
    return testhost::Visible(s);
  }
  // Whether a status request went out at or after from_ms: a command begun then has ended.
  bool PolledSince(uint64_t from_ms) const {
    if (taken_ms_) return false;  // the command key is still waiting
    for (auto it = host.Wire().rbegin(); it != host.Wire().rend() && it->sent_us >= from_ms * 1000; ++it)
      if (it->com == 1 && it->dir == testhost::WireByte::Dir::kToPeer && it->byte == 0x1E) return true;
    return false;
  }
  // The tones from from_ms up to to_ms as a pattern: P a short tone, S a long one at the signal
  // frequency, w a tone at another pitch (the middle tone of a message's warning).
  std::string Tones(uint64_t from_ms, uint64_t to_ms) const {
    std::string s;
    for (const auto& t : host.Tones()) {
      if (t.start_ms < from_ms || t.start_ms >= to_ms) continue;
      if (t.hz != koba::Settings.SignalFrequency) s += 'w';
      else s += t.length_ms >= 150 ? 'S' : 'P';
    }
    return s;
  }
  // The tones of the command that began at from_ms: until its first status request.
  std::string CommandTones(uint64_t from_ms) const {
    std::vector<Sent> bytes = CommandFrom(from_ms);
    uint64_t end = UINT64_MAX;
    for (const auto& w : host.Wire())
      if (w.com == 1 && w.dir == testhost::WireByte::Dir::kToPeer && w.byte == 0x1E &&
          w.sent_us >= from_ms * 1000) {
        end = w.sent_us / 1000;
        break;
      }
    return Tones(from_ms, end);
  }

  void Look() {
    std::string screen = host.ScreenText();
    for (const auto& w : wanted)
      if (screen.find(w) != std::string::npos) seen.insert(w);
    std::string last = host.RowText(host.Rows());
    size_t a = last.find("****  ");
    size_t b = last.rfind("  ****");
    if (a != std::string::npos && b != std::string::npos && b > a) {
      std::string text = last.substr(a + 6, b - a - 6);
      if (messages.empty() || messages.back() != text) messages.push_back(text);
    }
  }

 private:
  uint64_t* taken_ms_ = nullptr;
  uint8_t taken_scan_ = 0;
};

}  // namespace sessiontest
