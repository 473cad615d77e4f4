// Virtual-time exactness of the waits, the keyboard buffer and extended keys.
#include <gtest/gtest.h>

#include "host/test/test_host.h"
#include "pc/clock.h"
#include "pc/keyboard.h"

namespace {

using namespace pc;
using testhost::TestHost;
namespace keys = testhost::keys;

TEST(Clock, DelayAdvancesVirtualTimeExactly) {
  TestHost host;
  host.Attach();
  Delay(3000);
  EXPECT_EQ(host.NowUs(), 3'000'000u);
  Delay(1);
  Delay(0);
  EXPECT_EQ(Millis(), 3001u);
}

TEST(Clock, DelayIsNotCutShortByKeys) {
  TestHost host;
  host.Attach();
  host.PressAt(20, keys::Char('a'));
  Delay(50);
  EXPECT_EQ(Millis(), 50u);
  EXPECT_TRUE(KeyPressed());
}

// A host that sleeps a designed pause on to its next 40 ms tick when that is no later than the
// pause may end (as the real host sleeps on to its next presentation), or wakes `stall_us` late
// once; it counts its paced waits.
class SleepsOnHost : public TestHost {
 public:
  void WaitPaced(uint64_t deadline_us, uint64_t latest_us) override {
    ++paced_waits;
    uint64_t until = (deadline_us + 39'999) / 40'000 * 40'000;
    if (until > latest_us) until = deadline_us;
    until += stall_us;
    stall_us = 0;
    WaitUntil(until);
  }
  int paced_waits = 0;
  uint64_t stall_us = 0;
};

// Delays that end late are made up by the delays that follow them at once: a run of them lasts
// what their sum asks, at fewer wake-ups. The first of a run, and a delay after other waiting,
// is taken as asked (nothing made up, not slept on: nothing may follow to make it up), and a
// stall is made up by 40 ms at most.
TEST(Clock, LateDelaysAreMadeUpByTheDelaysThatFollowAtOnce) {
  SleepsOnHost host;
  host.Attach();
  for (int i = 0; i < 12; ++i) Delay(10);
  EXPECT_EQ(host.NowUs(), 120'000u) << "twelve delays of 10 ms";
  EXPECT_EQ(host.paced_waits, 4) << "the first whole, then one wake-up for those up to each tick";

  Delay(10);  // slept on to 160 ms: 30 ms owed
  WaitEvent(5);
  const uint64_t start = host.NowUs();
  Delay(10);
  EXPECT_EQ(host.NowUs() - start, 10'000u) << "a delay after other waiting: as asked";

  WaitEvent(5);
  host.stall_us = 1'000'000;
  const uint64_t before_stall = host.NowUs();
  Delay(10);  // a second late
  const uint64_t after_stall = host.NowUs();
  ASSERT_GE(after_stall - before_stall, 1'000'000u);
  for (int i = 0; i < 10; ++i) Delay(10);
  EXPECT_GE(host.NowUs() - after_stall, 60'000u) << "at most 40 ms of a stall made up";
}

TEST(Clock, WaitEventReturnsAtTheKeyOrAtItsLimit) {
  TestHost host;
  host.Attach();
  host.PressAt(30, keys::Char('a'));
  WaitEvent(100);
  EXPECT_EQ(Millis(), 30u);
  EXPECT_EQ(ReadKey(), 'a');
  WaitEvent(100);
  EXPECT_EQ(Millis(), 130u);
}

TEST(Clock, LocalTimeFollowsTheVirtualClock) {
  TestHost host;
  host.SetStartTime(DateTime{1999, 12, 31, 0, 23, 59, 58, 0});
  host.Attach();
  Delay(2500);
  uint16_t h, m, s, hs, y, mo, d, wd;
  GetTime(h, m, s, hs);
  GetDate(y, mo, d, wd);
  EXPECT_EQ((std::vector<uint16_t>{y, mo, d, wd, h, m, s, hs}),
            (std::vector<uint16_t>{2000, 1, 1, 6, 0, 0, 0, 50}));
}

struct UtcCase {
  const char* name;
  DateTime local;
  DateTime utc;  // weekday included
};

class ClockToUtc : public ::testing::TestWithParam<UtcCase> {};

std::vector<int> Fields(const DateTime& t) {
  return {t.year, t.month, t.day, t.weekday, t.hour, t.minute, t.second, t.utc_offset_minutes};
}

TEST_P(ClockToUtc, TakesTheZonesOffsetAway) {
  EXPECT_EQ(Fields(ToUtc(GetParam().local)), Fields(GetParam().utc));
}

INSTANTIATE_TEST_SUITE_P(
    Clock, ClockToUtc,
    ::testing::Values(
        UtcCase{"Utc", {2026, 12, 22, 2, 14, 5, 9, 0, 0}, {2026, 12, 22, 2, 14, 5, 9, 0, 0}},
        UtcCase{"WinterTimeOverNewYear",
                {2027, 1, 1, 5, 0, 30, 15, 0, 60}, {2026, 12, 31, 4, 23, 30, 15, 0, 0}},
        UtcCase{"WestOfGreenwichIntoTheNextYear",
                {2026, 12, 31, 4, 22, 0, 0, 0, -300}, {2027, 1, 1, 5, 3, 0, 0, 0, 0}},
        UtcCase{"SummerTimeFromALeapDay",
                {2024, 3, 1, 5, 1, 10, 0, 0, 120}, {2024, 2, 29, 4, 23, 10, 0, 0, 0}},
        UtcCase{"HalfHourZone", {2026, 6, 1, 1, 5, 0, 0, 0, 330}, {2026, 5, 31, 0, 23, 30, 0, 0, 0}},
        UtcCase{"NoLeapDayIn2100",
                {2100, 2, 28, 0, 23, 0, 0, 0, -120}, {2100, 3, 1, 1, 1, 0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Clock, TheTestHostsZoneGivesTheOffsetAndAClockChangeMovesTheLocalTime) {
  TestHost host;
  host.SetStartTime(DateTime{2026, 3, 29, 0, 1, 59, 0, 0, 60});
  host.Attach();
  DateTime before = Now();
  EXPECT_EQ(Fields(before), (std::vector<int>{2026, 3, 29, 0, 1, 59, 0, 60}));
  Delay(60000);
  host.SetUtcOffset(120);  // summer time begins: 02:00 becomes 03:00
  DateTime after = Now();
  EXPECT_EQ(Fields(after), (std::vector<int>{2026, 3, 29, 0, 3, 0, 0, 120}));
  EXPECT_EQ(Fields(ToUtc(after)), (std::vector<int>{2026, 3, 29, 0, 1, 0, 0, 0}));
}

TEST(Keyboard, ExtendedKeysGiveZeroThenTheScanCode) {
  TestHost host;
  host.Attach();
  host.Press(keys::F(1));
  host.Press(keys::Char('x'));
  host.Press(keys::Alt('x'));
  host.Press(keys::kShiftTab);
  std::vector<int> got;
  for (int i = 0; i < 7; ++i) got.push_back(ReadKey());
  EXPECT_EQ(got, (std::vector<int>{0, 0x3B, 'x', 0, 0x2D, 0, 0x0F}));
  EXPECT_FALSE(KeyPressed());
}

TEST(Keyboard, KeyPressedSeesTheSecondHalfOfAnExtendedKey) {
  TestHost host;
  host.Attach();
  host.Press(keys::F(10));
  ASSERT_EQ(ReadKey(), 0);
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 0x44);
}

TEST(Keyboard, ReadKeyWaitsInVirtualTimeForTheNextKey) {
  TestHost host;
  host.Attach();
  host.PressAt(5000, keys::kEnter);
  EXPECT_EQ(ReadKey(), 13);
  EXPECT_EQ(Millis(), 5000u);
}

TEST(Keyboard, KeysBeyondTheBufferWaitInTheHost) {
  TestHost host;
  host.Attach();
  std::string text(40, ' ');
  for (int i = 0; i < 40; ++i) text[i] = static_cast<char>('A' + i % 26);
  host.Type(text);
  Delay(10);  // the buffer fills meanwhile
  std::string got;
  while (KeyPressed()) got += static_cast<char>(ReadKey());
  EXPECT_EQ(got, text);
}

TEST(Keyboard, PollingWithoutWaitingLetsTimePass) {
  TestHost host;
  host.Attach();
  host.PressAt(3, keys::Char('k'));
  int polls = 0;
  while (!KeyPressed()) ++polls;
  EXPECT_EQ(Millis(), 3u);
  EXPECT_EQ(polls, 3 * TestHost::kPollsPerMs - 1);
}

}  // namespace
