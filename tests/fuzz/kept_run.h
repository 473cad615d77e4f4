// The whole program for the fuzz targets: started and set up once per KOBA.INI, kept as its
// main loop begins, and put back for every input, which then costs only what the program does
// with it. Go(koba::ProgramRunFromMainLoop) runs it on from there.
#pragma once

#include "fuzz/check.h"
#include "program/core_fixture.h"
#include "program/ini_fixture.h"

namespace fuzztest {

// A DOS arena of 128 KB holds what the program allocates (the scrollback buffer, at most 64 KB)
// and costs a fifth of the 640 KB to put back.
inline void SmallArena(coretest::CoreRun& run) { run.host.Config().conventional_memory = 128 * 1024; }

inline coretest::CoreRun& FreshRun(bool without_delays = false) {
  static coretest::KeptRun built_in(initest::IniText(initest::BuiltInLines()), SmallArena);
  static coretest::KeptRun no_delays(initest::IniWithoutDelays(), SmallArena);
  coretest::KeptRun& kept = without_delays ? no_delays : built_in;
  FUZZ_CHECK(kept.SetUp().end == testhost::RunResult::End::kReturned);
  return kept.Fresh();
}

}  // namespace fuzztest
