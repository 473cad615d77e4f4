// The civil calendar that the controller stand-in and the test host keep their clocks by.
#include "common/calendar.h"

#include <gtest/gtest.h>

namespace {

TEST(Calendar, DaysWeekdaysAndBack) {
  struct Case {
    int64_t year;
    unsigned month, day;
    int64_t days;      // since 1970-01-01
    unsigned weekday;  // 0 Sunday
  } cases[] = {
      {1970, 1, 1, 0, 4},          // a Thursday
      {1969, 12, 31, -1, 3},       // the day before
      {1994, 3, 15, 8839, 2},      // the stand-in's first day
      {1996, 2, 29, 9555, 4},      // a leap day
      {2000, 3, 1, 11017, 3},      // after the leap day of a year divisible by 400
      {2100, 2, 28, 47540, 0},     // 2100 is no leap year:
      {2100, 3, 1, 47541, 1},      // March follows 28 February
      {1600, 1, 1, -135140, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    EXPECT_EQ(calendar::DaysFromCivil(c.year, c.month, c.day), c.days);
    const calendar::CivilDate date = calendar::CivilFromDays(c.days);
    EXPECT_EQ(date.year, c.year);
    EXPECT_EQ(date.month, c.month);
    EXPECT_EQ(date.day, c.day);
    EXPECT_EQ(calendar::Weekday(c.days), c.weekday);
  }
}

}  // namespace
