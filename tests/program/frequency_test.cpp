// The rig's frequency in the top edge of the frame, on whole-program runs with the test host
// playing the rig.
#include <gtest/gtest.h>

#include <string>

#include "config/settings.h"
#include "program/core_fixture.h"
#include "screen/frequency.h"
#include "screen/text_windows.h"

namespace {

using coretest::CoreRun;
using testhost::Visible;

// Host time in milliseconds. The timed tests stop or make their first change here, so the rig's
// first answer is already on the screen.
constexpr uint64_t kReadyMs = 12000;  // set up, first status report in

// One frequency in hertz with its two texts. The display groups the digits with dots, and the MHz
// text always has six decimals. For 10368100999 the display drops the hertz group without
// rounding, giving 10368.100, while the MHz text keeps 10368.100999.
struct TextCase {
  const char* name;
  uint64_t hz;
  const char* display;
  const char* mhz;
};

class FrequencyTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(FrequencyTexts, AsTheRigShowsItAndAsLogsWriteIt) {
  EXPECT_EQ(koba::FrequencyText(GetParam().hz), GetParam().display);
  EXPECT_EQ(koba::FrequencyMhzText(GetParam().hz), GetParam().mhz);
}

INSTANTIATE_TEST_SUITE_P(
    Rig, FrequencyTexts,
    ::testing::Values(TextCase{"Twenty", 14070000, "14.070.000", "14.070000"},
                      TextCase{"Eighty", 3573500, "3.573.500", "3.573500"},
                      TextCase{"ToTheHertz", 7040051, "7.040.051", "7.040051"},
                      TextCase{"TwoMetres", 145000000, "145.000.000", "145.000000"},
                      TextCase{"SixHundredMetres", 475000, "0.475.000", "0.475000"},
                      TextCase{"TwentyThreeCentimetres", 1296123456, "1296.123.456",
                               "1296.123456"},
                      TextCase{"ThreeCentimetresToTheKilohertz", 10368100999, "10368.100",
                               "10368.100999"}),
    [](const auto& info) { return std::string(info.param.name); });

// Row 1 from column 44 to 59: the frame between " Receive " and the own call.
std::string Field(const testhost::TestHost& host) { return Visible(host.Text(44, 1, 16)); }

// `first` and `last` take in the blank on each side of the text. For 14.070.000 three frame
// characters fill columns 44 to 46, the twelve columns 47 to 58 hold blank, ten characters and
// blank, and column 59 is frame again. With 0, 0 no column counts as text, since the check starts
// at 44.
struct ShownCase {
  const char* name;
  bool rig;
  uint64_t hz;
  bool answering;
  const char* field;  // columns 44-59
  int first, last;    // the columns of the text
  bool error;         // shown in ErrorAttr, else BorderAttr
};

class FrequencyField : public ::testing::TestWithParam<ShownCase> {};

TEST_P(FrequencyField, StandsInTheTopEdgeLeftOfTheOwnCall) {
  const ShownCase& c = GetParam();
  CoreRun run;
  // Without this call the run has no rig, and the frame must stay whole. A silent rig is a
  // different case: it has been given a frequency but does not answer.
  if (c.rig) run.host.SetRigFrequency(c.hz);
  if (!c.answering) run.host.SetRigAnswering(false);
  run.host.StopAt(kReadyMs);
  run.Go();
  EXPECT_EQ(Field(run.host), c.field);
  EXPECT_EQ(Visible(run.host.Text(60, 1, 8)), "  Hello ");  // the own call stays
  // The colour is checked column by column, so an error colour that spills onto the frame beside
  // the text fails too.
  for (int col = 44; col <= 59; ++col) {
    const bool text = col >= c.first && col <= c.last;
    EXPECT_EQ(run.host.Attr(col, 1),
              text && c.error ? koba::Settings.ErrorAttr : koba::Settings.BorderAttr)
        << "column " << col;
  }
}

// The text ends at column 58 whatever its length and grows to the left. At twelve characters,
// 1296.123.456 begins with its blank at column 45 and leaves one frame character at 44.
INSTANTIATE_TEST_SUITE_P(
    Rig, FrequencyField,
    ::testing::Values(
        ShownCase{"NoRigNothingShown", false, 0, true,
                  "<CD><CD><CD><CD><CD><CD><CD><CD><CD><CD><CD><CD><CD><CD><CD><CD>", 0, 0,
                  false},
        ShownCase{"Twenty", true, 14070000, true,
                  "<CD><CD><CD> 14.070.000 <CD>", 47, 58, false},
        ShownCase{"TwoMetres", true, 145000000, true, "<CD><CD> 145.000.000 <CD>", 46, 58,
                  false},
        ShownCase{"WidestFrequency", true, 1296123456, true, "<CD> 1296.123.456 <CD>", 45, 58,
                  false},
        ShownCase{"NotAnswering", true, 14070000, false,
                  "<CD><CD><CD> Rig silent <CD>", 47, 58, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Each step first reads the field and then makes the next change, so every change has exactly 1000
// ms to reach the screen.
TEST(Frequency, FollowsTheRigWithinASecondAndRedrawsAfterANewLayout) {
  CoreRun run;
  run.host.SetRigFrequency(145000000);
  std::string tuned, shorter, silent, back, relaid;
  run.host.At(kReadyMs, [&] { run.host.SetRigFrequency(14070000); });
  run.host.At(kReadyMs + 1000, [&] {
    tuned = Field(run.host);
    run.host.SetRigFrequency(3573500);
  });
  run.host.At(kReadyMs + 2000, [&] {
    shorter = Field(run.host);
    run.host.SetRigAnswering(false);
  });
  run.host.At(kReadyMs + 3000, [&] {
    silent = Field(run.host);
    run.host.SetRigAnswering(true);
  });
  run.host.At(kReadyMs + 4000, [&] {
    back = Field(run.host);
    // The frequency stays at 3573500 here, so the field comes back only if it is drawn again
    // without a change of value.
    koba::DrawLayout();  // as after the editor or new colours: a bare frame
  });
  run.host.At(kReadyMs + 5000, [&] { relaid = Field(run.host); });
  // One millisecond after the last step, so that step still runs before the stop.
  run.host.StopAt(kReadyMs + 5001);
  run.Go();
  EXPECT_EQ(tuned, "<CD><CD><CD> 14.070.000 <CD>");
  EXPECT_EQ(shorter, "<CD><CD><CD><CD> 3.573.500 <CD>");  // the frame comes back on the left
  EXPECT_EQ(silent, "<CD><CD><CD> Rig silent <CD>");
  EXPECT_EQ(back, "<CD><CD><CD><CD> 3.573.500 <CD>");
  EXPECT_EQ(relaid, "<CD><CD><CD><CD> 3.573.500 <CD>");
}

}  // namespace
