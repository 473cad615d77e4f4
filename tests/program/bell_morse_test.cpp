// Bell and Morse signals: tones, their lengths and the pauses between them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/screen_fixture.h"
#include "screen/bell_morse.h"

namespace {

using screentest::ScreenTest;
using testhost::ToneRecord;

// Plays signals on the test host's clock and compares the recorded tones with exact lists of
// frequency, start and length in milliseconds. Each test runs the player inside Run, and those for
// Morse and signal kinds first set the global Settings there, since the player takes its pitch and
// style from them. The elapsed time is checked apart from the tones, because a signal can take
// time without sounding.
TEST_F(ScreenTest, MorseOfSpspTakesEightHundredMilliseconds) {
  uint64_t end = 0;
  Run([&] {
    koba::Settings.SignalFrequency = 500;
    koba::PlayMorse("SPSP");
    end = host.NowMs();
  });
  // Each symbol is 100 ms of silence and then its tone, 150 ms for S and 50 ms for P: 250 + 150 +
  // 250 + 150 = 800.
  EXPECT_EQ(host.Tones(), (std::vector<ToneRecord>{
                              {500, 100, 150}, {500, 350, 50}, {500, 500, 150}, {500, 750, 50}}));
  EXPECT_EQ(end, 800u);
  EXPECT_EQ(host.ToneNow(), 0u) << "the speaker is off at the end";
}

struct SignalCase {
  const char* name;
  char kind;
  uint16_t hz;
  std::string pattern;
  std::vector<ToneRecord> tones;  // from time 0
  uint64_t ms;
};

// ScreenTest is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class PlaySignalTest : public ScreenTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(PlaySignalTest, SoundsTheStyleOfSignalKind) {
  uint64_t end = 0;
  Run([&] {
    koba::Settings.SignalKind = GetParam().kind;
    koba::Settings.SignalFrequency = GetParam().hz;
    koba::PlaySignal(GetParam().pattern);
    end = host.NowMs();
  });
  EXPECT_EQ(host.Tones(), GetParam().tones);
  EXPECT_EQ(end, GetParam().ms);
}

// The fifth symbol of "PPPPS" is dropped, otherwise the S would add 250 ms to the 600. Below 19 Hz
// no tone is recorded, but the pauses and lengths are kept.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PlaySignalTest,
    ::testing::Values(
        SignalCase{"MorseStandby", 'm', 500, "PPP",
                   {{500, 100, 50}, {500, 250, 50}, {500, 400, 50}}, 450},
        SignalCase{"MorseFiveSymbolsPlayFour", 'm', 600, "PPPPS",
                   {{600, 100, 50}, {600, 250, 50}, {600, 400, 50}, {600, 550, 50}}, 600},
        SignalCase{"MorseOtherCharactersTakeNoTime", 'm', 500, "PxS",
                   {{500, 100, 50}, {500, 250, 150}}, 400},
        SignalCase{"BellIsOneShortTone", 'b', 500, "SPSP", {{500, 0, 50}}, 50},
        SignalCase{"BellForAnEmptyPattern", 'b', 700, "", {{700, 0, 50}}, 50},
        SignalCase{"NoSignals", 'n', 500, "SPSP", {}, 0},
        SignalCase{"Blank", ' ', 500, "SPSP", {}, 0},
        SignalCase{"Unset", 0, 500, "SPSP", {}, 0},
        SignalCase{"Below19HzSilentButTimed", 'm', 18, "SPSP", {}, 800},
        SignalCase{"ZeroHzBellTimed", 'b', 0, "P", {}, 50},
        SignalCase{"NineteenHzSounds", 'b', 19, "P", {{19, 0, 50}}, 50}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenTest, BeepHoldsTheToneForItsDuration) {
  Run([] { koba::Beep(255, 1000); });
  EXPECT_EQ(host.Tones(), (std::vector<ToneRecord>{{1000, 0, 255}}));
  EXPECT_EQ(host.NowMs(), 255u);
}

}  // namespace
