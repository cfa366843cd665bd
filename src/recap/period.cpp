/*
 * Steps recap periods back and forward, counts their days and turns Unix milliseconds into UTC
 * dates through the crash report's calendar conversion with a zero offset. switch_period applies
 * one frame's tab and arrow input to the shown period.
 */
#include "recap/period.hpp"

#include <algorithm>
#include <chrono>

#include "recap/crash_reports.hpp"

namespace ke {
namespace {

bool is_leap_year(std::int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

} // namespace

RecapPeriod RecapPeriod::previous() const {
  if (kind == RecapKind::Year) return year_of(year - 1);
  // January steps back to December of the year before; a month of 0 is treated as January.
  if (month <= 1) return month_of(year - 1, 12);
  return month_of(year, month - 1);
}

RecapPeriod RecapPeriod::next() const {
  if (kind == RecapKind::Year) return year_of(year + 1);
  if (month >= 12) return month_of(year + 1, 1);
  return month_of(year, month + 1);
}

std::uint32_t RecapPeriod::days() const {
  if (kind == RecapKind::Year) return is_leap_year(year) ? 366 : 365;
  static constexpr std::uint32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && is_leap_year(year)) return 29;
  // The clamp keeps an out-of-range month inside the table: 0 reads as January and 13 as December.
  return kMonthDays[std::clamp<std::uint32_t>(month, 1, 12) - 1];
}

UtcDate utc_date(std::int64_t unix_ms) {
  LocalDateTime t = civil_time_from_unix_ms(unix_ms, 0);
  return {t.year, t.month, t.day};
}

UtcDate utc_today(std::int64_t clock_unix_ms) { return utc_date(std::max<std::int64_t>(clock_unix_ms, 0)); }

std::int64_t system_clock_unix_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool is_current_period(const RecapPeriod &period, const UtcDate &today) {
  if (period.kind == RecapKind::Year) return period.year == today.year;
  return period.year == today.year && period.month == today.month;
}

// The tab is applied first, but both arrows start from `shown`, so an arrow clicked in the same
// frame overrides the tab. Next is refused while the shown period holds today, so the page never
// steps past the current month or year.
RecapPeriod switch_period(const RecapPeriod &shown, const PeriodSwitchInput &input, const UtcDate &today) {
  RecapPeriod result = shown;
  if (input.tab_changed)
    result = input.tab == 1 ? RecapPeriod::year_of(today.year) : RecapPeriod::month_of(today.year, today.month);
  if (input.previous_clicked) result = shown.previous();
  if (input.next_clicked && !is_current_period(shown, today)) result = shown.next();
  return result;
}

} // namespace ke
