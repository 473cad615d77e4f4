// Fuzz target: KOBA.INI with arbitrary contents, read as at start-up. What must hold: the read
// never crashes or hangs; afterwards the record keeps every rule of the reader (each setting
// inside its range, the texts no longer than their fields and without control characters or
// DEL);
// and a file written from what was read reads back the same, every field of it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "config/ini_file.h"
#include "config/settings.h"
#include "fuzz/check.h"
#include "host/test/test_host.h"
#include "program/settings_rules.h"

namespace {

void CheckRules() {
  const std::vector<std::string> broken = settingsrules::Broken(koba::Settings);
  for (const std::string& rule : broken) std::fprintf(stderr, "%s\n", rule.c_str());
  FUZZ_CHECK(broken.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  testhost::TestHost host;
  host.WriteFile("KOBA.INI", std::string(reinterpret_cast<const char*>(data), size));
  koba::SettingsRecord first;
  testhost::RunResult r = host.Run([&] {
    koba::DefaultSettings();
    koba::ReadSettings();
    CheckRules();
    first = koba::Settings;
    koba::WriteSettings();
    koba::DefaultSettings();
    FUZZ_CHECK(koba::ReadSettings());
    CheckRules();
  });
  FUZZ_CHECK(r.end == testhost::RunResult::End::kReturned);
  const std::vector<std::string> differ = settingsrules::Differences(first, koba::Settings);
  for (const std::string& field : differ) std::fprintf(stderr, "read back differs: %s\n", field.c_str());
  FUZZ_CHECK(differ.empty());
  return 0;
}
