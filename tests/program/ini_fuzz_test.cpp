// ReadSettings over random and mutated files: it never crashes and leaves every field in its
// range. KOBA_FUZZ_CASES sets the number of cases (the suite runs a few thousand; a long run,
// e.g. KOBA_FUZZ_CASES=200000 build/test_program --gtest_filter='IniFuzz.*', many more).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "config/ini_file.h"
#include "config/settings.h"
#include "host/test/test_host.h"
#include "program/ini_fixture.h"
#include "program/settings_rules.h"
#include "screen/video.h"

namespace {

using koba::Settings;

size_t Cases() {
  const char* env = std::getenv("KOBA_FUZZ_CASES");
  return env && *env ? std::strtoul(env, nullptr, 10) : 3000;
}

// A file made from the built-in one: lines dropped, doubled, swapped, cut or replaced, bytes
// flipped, line ends changed; or random bytes altogether.
std::string MakeFile(std::mt19937& rng) {
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  if (pick(8) == 0) {
    std::string junk(pick(600), '\0');
    for (char& c : junk) c = static_cast<char>(rng());
    return junk;
  }
  static const std::vector<std::string> values = {
      "0",    "-1",  "+5",   "$",     "$FFFF", "65536", "4294967296", "99999999999999999999",
      "1e9",  "-3.5", " ",   "",      "x",     "\x1A",  "0.0",        "1.5E+04",
      "4",    "21",  "79",   "255",   "256",   "$2F8",  "760",        std::string(400, '9'),
      "ON",   "OFF", "nan",  "inf",   ".",     "-",     "$-1",        "\t12"};
  std::vector<std::string> lines = initest::BuiltInLines();
  for (size_t i = pick(6); i > 0; --i) {
    size_t at = pick(lines.size());
    switch (pick(5)) {
      case 0: lines[at] = values[pick(values.size())]; break;
      case 1: lines.erase(lines.begin() + static_cast<long>(at)); break;
      case 2: lines.insert(lines.begin() + static_cast<long>(at), lines[at]); break;
      case 3: lines[at] = lines[at].substr(0, pick(lines[at].size() + 1)); break;
      default: std::swap(lines[at], lines[pick(lines.size())]); break;
    }
    if (lines.empty()) break;
  }
  static const char* const ends[] = {"\r\n", "\n", "\r", "\n\r"};
  std::string file = initest::IniText(lines, ends[pick(4)]);
  for (size_t i = pick(4); i > 0 && !file.empty(); --i) file[pick(file.size())] = static_cast<char>(rng());
  return file;
}

TEST(IniFuzz, AnyFileLeavesEveryFieldInItsRange) {
  std::mt19937 rng(20261222);
  testhost::TestHost host;
  const size_t cases = Cases();
  size_t complete = 0;
  host.SetTimeLimit(UINT64_MAX / 2000);  // each message stays its display time
  testhost::RunResult r = host.Run([&] {
    koba::ChooseColourSet();
    for (size_t i = 0; i < cases && !testing::Test::HasFailure(); ++i) {
      const std::string file = MakeFile(rng);
      host.WriteFile("KOBA.INI", file);
      Settings = koba::SettingsRecord{};
      if (koba::ReadSettings()) {
        ++complete;
        EXPECT_EQ(Settings.EditorCommand, "/c " + Settings.EditorPath);
      } else {
        koba::DefaultSettings();
      }
      EXPECT_EQ(settingsrules::Broken(Settings), std::vector<std::string>{})
          << "file of " << file.size() << " bytes";
    }
  });
  ASSERT_EQ(r.end, testhost::RunResult::End::kReturned) << r.Describe();
  // Both ways through the reader were taken often.
  EXPECT_GT(complete, cases / 10);
  EXPECT_LT(complete, cases - cases / 10);
}

}  // namespace
