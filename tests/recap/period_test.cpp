/*
 * Tests RecapPeriod, a month or a year. It covers stepping to the previous and next period of the
 * same kind, the number of days, and the UTC date helpers. It also covers switch_period, which
 * turns tab and arrow input into the period to show, judged against today's UTC date.
 */
#include <gtest/gtest.h>

#include "recap/period.hpp"

namespace ke::test {
namespace {

// Shorthands for the two kinds of period.
RecapPeriod month(std::int32_t y, std::uint32_t m) { return RecapPeriod::month_of(y, m); }
RecapPeriod year(std::int32_t y) { return RecapPeriod::year_of(y); }

TEST(RecapPeriod, steps_back_and_forth_within_its_kind) {
  struct Case {
    RecapPeriod period, previous, next;
  };
  // Stepping past December or January changes the year, and a year steps by one.
  const Case cases[] = {
      {month(2024, 1), month(2023, 12), month(2024, 2)},
      {month(2027, 5), month(2027, 4), month(2027, 6)},
      {month(2025, 12), month(2025, 11), month(2026, 1)},
      {year(2024), year(2023), year(2025)},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.period.previous(), c.previous);
    EXPECT_EQ(c.period.next(), c.next);
  }
}

TEST(RecapPeriod, days_follow_gregorian_leap_years) {
  EXPECT_EQ(month(2025, 1).days(), 31u);
  EXPECT_EQ(month(2024, 2).days(), 29u);
  // Century years are leap years only when divisible by 400, so 1900 has 28 February days and 2000
  // has 29.
  EXPECT_EQ(month(1900, 2).days(), 28u);
  EXPECT_EQ(month(2000, 2).days(), 29u);
  EXPECT_EQ(month(2025, 4).days(), 30u);
  EXPECT_EQ(year(2024).days(), 366u);
  EXPECT_EQ(year(1900).days(), 365u);
  EXPECT_EQ(year(2000).days(), 366u);
}

TEST(UtcDates, days_round_towards_negative_infinity_and_the_clock_not_before_1970) {
  EXPECT_EQ(utc_date(0), (UtcDate{1970, 1, 1}));
  // Minus 1 ms lands on the day before the epoch, so day division rounds down, not toward zero.
  EXPECT_EQ(utc_date(-1), (UtcDate{1969, 12, 31}));
  // The last millisecond of one day and the first of the next fall on different dates.
  EXPECT_EQ(utc_date(1'704'067'199'999), (UtcDate{2023, 12, 31}));
  EXPECT_EQ(utc_date(1'704'067'200'000), (UtcDate{2024, 1, 1}));
  // 2027-01-31T23:59:59Z and a second later.
  EXPECT_EQ(utc_date(1'801'439'999'000), (UtcDate{2027, 1, 31}));
  EXPECT_EQ(utc_date(1'801'440'000'000), (UtcDate{2027, 2, 1}));
  // A clock before the epoch is clamped to the epoch date.
  EXPECT_EQ(utc_today(-5'000), (UtcDate{1970, 1, 1}));
}

TEST(PeriodSwitch, tabs_jump_to_the_current_period_and_arrows_step_the_shown_one) {
  const UtcDate today{2025, 1, 1};
  struct Case {
    const char *name;
    RecapPeriod shown;
    PeriodSwitchInput input;
    RecapPeriod expected;
  };
  // Forward is refused while the current period is shown. A tab change ignores the shown period
  // and jumps to the current month (tab 0) or year (tab 1).
  const Case cases[] = {
      {"nothing clicked", month(2024, 6), {}, month(2024, 6)},
      {"back from January", month(2025, 1), {.previous_clicked = true}, month(2024, 12)},
      {"forward to January", month(2024, 12), {.next_clicked = true}, month(2025, 1)},
      {"forward is refused on the current month", month(2025, 1), {.next_clicked = true}, month(2025, 1)},
      {"forward is refused on the current year", year(2025), {.next_clicked = true}, year(2025)},
      {"forward on a past year", year(2023), {.next_clicked = true}, year(2024)},
      {"year tab jumps to this year", month(2023, 12), {.tab_changed = true, .tab = 1}, year(2025)},
      {"month tab jumps to this month", year(2021), {.tab_changed = true, .tab = 0}, month(2025, 1)},
  };
  for (const auto &c : cases) EXPECT_EQ(switch_period(c.shown, c.input, today), c.expected) << c.name;
}

TEST(PeriodSwitch, the_current_period_is_the_utc_one) {
  // 2025-01-01 00:30 in a zone one hour east of UTC is still 2024-12-31 in UTC.
  const std::int64_t clock = 1'735'687'800'000;
  const UtcDate today = utc_today(clock);
  EXPECT_EQ(today, (UtcDate{2024, 12, 31}));
  // Current means containing today's UTC date, whatever the local zone.
  EXPECT_TRUE(is_current_period(month(2024, 12), today));
  EXPECT_FALSE(is_current_period(month(2025, 1), today));
  EXPECT_TRUE(is_current_period(year(2024), today));
}

} // namespace
} // namespace ke::test
