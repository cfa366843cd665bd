/*
 * Turns recap numbers, distances, durations, changes and period names into display text. The
 * decimal mark, group separator and word forms are looked up through tr at each call. Rounding
 * goes through std::to_chars and std::round rather than locale-dependent formatting.
 */
#include "recap/format.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "i18n/i18n.hpp"
#include "recap/totals.hpp"

namespace ke {
namespace {

// std::to_chars in fixed form does not depend on the C locale and always uses "." as the decimal
// point, which format_decimals later replaces.
std::string fixed(double x, int decimals) {
  char buffer[512];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, decimals);
  return std::string(buffer, result.ptr);
}

std::uint64_t saturated_round(double x) {
  // NaN, zero and negatives give 0. Example: 2.5 rounds to 3, and anything from 2^64 up gives the
  // 64-bit maximum.
  if (std::isnan(x) || x <= 0) return 0;
  const double r = std::round(x);
  // 2^64: the first double above the largest 64-bit value.
  if (r >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(r);
}

} // namespace

std::string format_thousands(std::uint64_t value, std::string_view separator) {
  const std::string digits = std::to_string(value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A separator goes before each digit that starts a group of three counted from the right.
    // Example: 1234567 with "," gives "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return out;
}

std::string format_grouped(std::uint64_t value) { return format_thousands(value, tr("recap.thousands")); }

std::string format_decimals(double x, int decimals) {
  std::string text = fixed(x, decimals);
  if (auto point = text.find('.'); point != std::string::npos) text.replace(point, 1, tr("recap.decimal"));
  return text;
}

std::string format_recap_number(double x) {
  if (x < 10) return format_decimals(x, 1);
  return format_grouped(saturated_round(x));
}

std::optional<RecapChange> change_vs_previous(std::uint64_t current, std::uint64_t previous) {
  if (previous == 0) return std::nullopt;
  // Example: current 150 and previous 120 give 25.0, shown as "+25 %" with up true; 90 against 120
  // gives "−25 %".
  const double x =
      (static_cast<double>(current) - static_cast<double>(previous)) / static_cast<double>(previous) * 100.0;
  const bool up = x >= 0;
  const std::string sign = up ? "+" : "\u2212";
  return RecapChange{sign + fixed(std::round(std::fabs(x)), 0) + " % " + tr("recap.vs_prev"), up};
}

std::string format_distance_cm(std::uint64_t cm) {
  const double metres = static_cast<double>(cm) / 100.0;
  // Example: 150,000 cm is 1,500 m, shown through format_recap_number as "1.5 km".
  if (metres >= 1000) return format_recap_number(metres / 1000) + " km";
  return format_grouped(saturated_round(metres)) + " m";
}

std::string format_duration_secs(std::uint64_t secs) {
  const std::string minutes = std::to_string(secs / 60 % 60);
  if (secs < 3600) return tr_with("recap.m", {minutes});
  return tr_with("recap.hm", {format_grouped(secs / 3600), minutes});
}

std::string travel_mode_label(std::string_view mode) {
  const std::string key = "recap.mode." + std::string(mode);
  std::string label = tr(key);
  // When tr gives the key itself back, the mode counts as untranslated.
  if (label == key) return humanize_id(mode);
  return label;
}

std::string recap_period_label(const RecapPeriod &period) {
  const std::string year = std::to_string(period.year);
  if (period.kind == RecapKind::Year) return year;
  return tr("recap.month." + std::to_string(period.month)) + " " + year;
}

} // namespace ke
