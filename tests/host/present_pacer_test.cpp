#include "host/terminal/present_pacer.h"

#include <gtest/gtest.h>

namespace hostreal {
namespace {

// Received text is gathered for 40 ms after its first change; a key's echo goes out at the next
// frame; never more than one presentation a frame (60 a second: a frame is 16,667 us).
TEST(PresentPacer, GathersTextAndHurriesAnEcho) {
  constexpr uint64_t kShownAt = 1'000'000;
  struct Case {
    const char* name;
    uint64_t change_after_us;  // after the last presentation
    bool key;
    uint64_t more_after_us;  // a further change (0: none), without a key
    uint64_t due_after_us;
  } cases[] = {
      {"TextGathered", 100'000, false, 0, 140'000},
      {"MoreTextDoesNotPutItOff", 100'000, false, 130'000, 140'000},
      {"EchoAtOnce", 100'000, true, 0, 100'000},
      {"EchoWithinAFrameWaitsForIt", 5'000, true, 0, 16'667},
      {"TextRightAfterAPresentation", 1'000, false, 0, 41'000},
  };
  for (const Case& c : cases) {
    PresentPacer p;
    p.Shown(kShownAt);
    EXPECT_FALSE(p.Pending()) << c.name;
    p.Changed(kShownAt + c.change_after_us, c.key);
    if (c.more_after_us) p.Changed(kShownAt + c.more_after_us, false);
    EXPECT_TRUE(p.Pending()) << c.name;
    EXPECT_EQ(p.DueUs(), kShownAt + c.due_after_us) << c.name;
    EXPECT_FALSE(p.Due(kShownAt + c.due_after_us - 1)) << c.name;
    EXPECT_TRUE(p.Due(kShownAt + c.due_after_us)) << c.name;
  }
}

TEST(PresentPacer, AKeyDuringGatheringBringsThePresentationForward) {
  PresentPacer p;
  p.Shown(0);
  p.Changed(100'000, false);
  p.Changed(110'000, true);
  EXPECT_EQ(p.DueUs(), 110'000u);
  p.Shown(110'000);
  EXPECT_FALSE(p.Pending());
  EXPECT_FALSE(p.Due(1'000'000));
}

}  // namespace
}  // namespace hostreal
