#pragma once
// Numbers of the recap as display text in the interface language; separators and
// units come from the translation tables at every call.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "recap/period.hpp"

namespace ke {

// Decimal digits of the value with the separator between groups of three.
std::string format_thousands(std::uint64_t value, std::string_view separator);

// format_thousands with the language's group separator.
std::string format_grouped(std::uint64_t value);

// Exactly `decimals` digits after the language's decimal mark, correctly rounded
// from the double (ties to even), independent of the C locale.
std::string format_decimals(double x, int decimals);

// Below 10: one decimal, correctly rounded from the double (ties to even), with
// the language's decimal mark. From 10 on (and not-a-number): rounded half away
// from zero, saturated to 64 bits, grouped.
std::string format_recap_number(double x);

struct RecapChange {
  std::string text;
  // An increase or no change.
  bool up = true;
};
// "+10 % vs. previous"; nothing when the previous value is 0.
std::optional<RecapChange> change_vs_previous(std::uint64_t current, std::uint64_t previous);

// "123 m" below 1,000 m (judged before rounding), else "1.0 km".
std::string format_distance_cm(std::uint64_t cm);

// "59 min" below an hour, else "1 h 5 min"; seconds are cut off.
std::string format_duration_secs(std::uint64_t secs);

// The translated name of a travel mode, else humanize_id of the mode.
std::string travel_mode_label(std::string_view mode);

// "2025" for a year, "March 2025" for a month.
std::string recap_period_label(const RecapPeriod &period);

} // namespace ke
