// A run kept as its main loop begins and put back goes on exactly as a run from the start: the
// same bytes at the same times on the wire, the same screen, tones, files and exit code, also
// after another run from the kept state changed everything there is to change.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "core/program.h"
#include "host/test/keys.h"
#include "program/core_fixture.h"
#include "program/ini_fixture.h"

namespace {

namespace keys = testhost::keys;
using coretest::CoreRun;

struct KeptCase {
  const char* name;
  uint8_t status;  // what the controller reports once the set-up is done
  std::function<void(CoreRun&)> act;  // keys and bytes from 12 s on
};

// What a run left: every wire byte from the end of the set-up on, the screen, the tones, the
// files and the exit code.
struct Outcome {
  std::vector<std::string> wire;
  std::string screen;
  std::vector<testhost::ToneRecord> tones;
  std::string log;
  int code;
};

Outcome RunCase(CoreRun& run, const KeptCase& c, int (*program)(), uint64_t from_ms) {
  // Standby through the set-up, as the kept run had it; the case's status from then on.
  run.peer.status = [s = c.status, from_ms](uint64_t ms) {
    return ms < from_ms ? coretest::kStandbyIdle : s;
  };
  c.act(run);
  run.host.PressAt(30'000, keys::Alt('x'));
  run.host.PressAt(30'100, keys::Char('y'));
  run.host.SetTimeLimit(60'000);
  testhost::RunResult r = run.Go(program);
  EXPECT_EQ(r.end, testhost::RunResult::End::kReturned) << c.name << ": " << r.Describe();
  Outcome o;
  for (const auto& w : run.host.Wire())
    if (w.sent_us >= from_ms * 1000)
      o.wire.push_back(std::to_string(w.sent_us) + (w.dir == testhost::WireByte::Dir::kToPeer ? " > " : " < ") +
                       testhost::Visible(std::string(1, static_cast<char>(w.byte))));
  o.screen = run.host.ScreenText();
  for (const auto& t : run.host.Tones())
    if (t.start_ms >= from_ms) o.tones.push_back(t);
  o.log = run.host.ReadFile("KOBA.LOG").value_or("(none)");
  o.code = run.code;
  return o;
}

const std::vector<KeptCase>& Cases() {
  static const std::vector<KeptCase> cases = {
      {"TextInStandby", coretest::kStandbyIdle,
       [](CoreRun& run) { run.peer.SendAt(12'000, "CQ CQ de DL1ABC\r\nline two\r\n"); }},
      {"ALinkThatEnds", coretest::kConnectedTraf,
       [](CoreRun& run) {
         run.peer.SendAt(12'000, "*** CONNECTED TO DL1ABC\r\nhello\r\n");
         run.host.TypeAt(14'000, "reply text\r", 50);
       }},
      {"DumbTerminalAndBack", coretest::kStandbyIdle,
       [](CoreRun& run) {
         run.host.PressAt(12'000, keys::F(10));
         run.host.TypeAt(13'000, "abc", 100);
         run.host.PressAt(15'000, keys::F(10));
       }},
      {"TheLogbookViewed", coretest::kStandbyIdle,
       [](CoreRun& run) {
         run.host.WriteFile("KOBA.LOG", "01.01.96 12:00 DL1ABC    PACTOR remark\r\n");
         run.host.At(11'900, [] { koba::Settings.DiskLog = "ON"; });
         run.host.PressAt(12'000, keys::Alt('l'));
         run.host.PressAt(14'000, keys::kEsc);
       }},
  };
  return cases;
}

TEST(KeptRun, GoesOnAsARunFromTheStartDoes) {
  const std::string ini = initest::IniText(initest::BuiltInLines());
  coretest::KeptRun kept(ini);
  ASSERT_EQ(kept.SetUp().end, testhost::RunResult::End::kReturned) << kept.SetUp().Describe();
  const uint64_t set_up_ms = kept.SetUpEndMs();
  // Each case twice from the kept state, the others between: nothing of one reaches the next.
  for (int round = 0; round < 2; ++round) {
    for (const KeptCase& c : Cases()) {
      Outcome from_start;
      {
        CoreRun run;
        from_start = RunCase(run, c, koba::ProgramRun, set_up_ms);
      }
      Outcome from_kept = RunCase(kept.Fresh(), c, koba::ProgramRunFromMainLoop, set_up_ms);
      SCOPED_TRACE(std::string(c.name) + " round " + std::to_string(round));
      EXPECT_GT(from_start.wire.size(), 10u);
      EXPECT_EQ(from_kept.wire, from_start.wire);
      EXPECT_EQ(from_kept.screen, from_start.screen);
      EXPECT_EQ(from_kept.tones, from_start.tones);
      EXPECT_EQ(from_kept.log, from_start.log);
      EXPECT_EQ(from_kept.code, 0);
      EXPECT_EQ(from_kept.code, from_start.code);
    }
  }
}

}  // namespace
