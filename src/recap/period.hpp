#pragma once
// Calendar periods of the recap: a month or a year of UTC dates.

#include <cstdint>

namespace ke {

enum class RecapKind : std::uint8_t { Month, Year };

struct RecapPeriod {
  RecapKind kind = RecapKind::Month;
  std::int32_t year = 1970;
  // 1 to 12; not looked at for a year.
  std::uint32_t month = 1;

  static RecapPeriod month_of(std::int32_t year, std::uint32_t month) { return {RecapKind::Month, year, month}; }
  static RecapPeriod year_of(std::int32_t year) { return {RecapKind::Year, year, 1}; }

  // The period of the same kind just before, and just after.
  RecapPeriod previous() const;
  RecapPeriod next() const;
  // 365 or 366 for a year, 28 to 31 for a month (Gregorian leap years).
  std::uint32_t days() const;

  bool operator==(const RecapPeriod &) const = default;
};

struct UtcDate {
  std::int32_t year = 1970;
  std::uint32_t month = 1;
  std::uint32_t day = 1;
  bool operator==(const UtcDate &) const = default;
};

// The UTC date of a Unix time in milliseconds, days counted from
// floor(ms / 86,400,000), so times before 1970 fall on earlier dates.
UtcDate utc_date(std::int64_t unix_ms);

// Today's UTC date from a clock reading; a clock before 1970 counts as 1970-01-01.
UtcDate utc_today(std::int64_t clock_unix_ms);
// The clock reading of the system clock in Unix milliseconds.
std::int64_t system_clock_unix_ms();

bool is_current_period(const RecapPeriod &period, const UtcDate &today);

// The period switch of the Recap page: the tabs jump to the current month or
// year, the arrows step within the kind of the period shown.
struct PeriodSwitchInput {
  // The tab the user picked in this frame (0 month, 1 year), if another one.
  bool tab_changed = false;
  std::uint8_t tab = 0;
  bool previous_clicked = false;
  bool next_clicked = false;
};
RecapPeriod switch_period(const RecapPeriod &shown, const PeriodSwitchInput &input, const UtcDate &today);

} // namespace ke
