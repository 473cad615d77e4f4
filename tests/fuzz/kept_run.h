// The whole program for the fuzz targets: started and set up once per KOBA.INI, kept as its
// main loop begins, and put back for every input, which then costs only what the program does
// with it. Go(koba::ProgramRunFromMainLoop) runs it on from there.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "fuzz/check.h"
#include "program/core_fixture.h"
#include "program/ini_fixture.h"

namespace fuzztest {

// A DOS arena of 128 KB holds what the program allocates (the scrollback buffer, at most 64 KB)
// and costs a fifth of the 640 KB to put back.
inline void SmallArena(coretest::CoreRun& run) { run.host.Config().conventional_memory = 128 * 1024; }

// The run set up with this KOBA.INI, as it was kept.
inline coretest::CoreRun& FreshRun(const std::string& ini) {
  static std::map<std::string, std::unique_ptr<coretest::KeptRun>> kept;
  std::unique_ptr<coretest::KeptRun>& run = kept[ini];
  if (!run) run = std::make_unique<coretest::KeptRun>(ini, SmallArena);
  FUZZ_CHECK(run->SetUp().end == testhost::RunResult::End::kReturned);
  return run->Fresh();
}

// With the built-in KOBA.INI, or with the one without character and line delays.
inline coretest::CoreRun& FreshRun(bool without_delays = false) {
  static const std::string built_in = initest::IniText(initest::BuiltInLines());
  static const std::string no_delays = initest::IniWithoutDelays();
  return FreshRun(without_delays ? no_delays : built_in);
}

}  // namespace fuzztest
