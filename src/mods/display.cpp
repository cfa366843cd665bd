/*
 * Formats the short texts of catalogue cards: counts shortened to one decimal with a k or M
 * suffix, ages in whole days turned into translated day, month or year phrases, an icon letter
 * made from a title's first UTF-8 character, and a tile corner radius. first_character finds that
 * character's bytes from its lead byte so that icon_letter can upper-case it whole rather than
 * byte by byte.
 */
#include "mods/display.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/text.hpp"
#include "i18n/i18n.hpp"

namespace ke {
namespace {

std::string one_decimal(double value, char unit) {
  char buffer[48];
  // "%.1f" rounds to one decimal: 1234 / 1000 = 1.234 gives "1.2k", and 999999 / 1000 = 999.999
  // rounds up to "1000.0k".
  std::snprintf(buffer, sizeof buffer, "%.1f%c", value, unit);
  return buffer;
}

// The bytes of the text's first character; one byte for a broken sequence, which
// the case mapping then repairs.
std::string_view first_character(std::string_view text) {
  // The caller must pass non-empty text; icon_letter checks for an empty title first.
  const auto lead = static_cast<unsigned char>(text[0]);
  // The lead byte sets the length: C2..DF two bytes, E0..EF three, F0..F4 four. ASCII, stray
  // continuation bytes, C0, C1 and F5..FF count as one.
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 1;
  // A sequence cut short by the end of the text, or one followed by a byte outside 10xxxxxx,
  // yields only the lead byte.
  if (length > text.size()) return text.substr(0, 1);
  for (std::size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return text.substr(0, 1);
  return text.substr(0, length);
}

} // namespace

std::string compact_count(std::uint64_t n) {
  if (n < 1000) return std::to_string(n);
  if (n < 1000000) return one_decimal(static_cast<double>(n) / 1000.0, 'k');
  return one_decimal(static_cast<double>(n) / 1000000.0, 'M');
}

std::string relative_days_text(std::optional<std::int64_t> days) {
  if (!days) return {};
  const std::int64_t d = *days;
  if (d <= 0) return tr("time.today");
  if (d == 1) return tr("time.yesterday");
  if (d <= 30) return tr_with("time.days", {std::to_string(d)});
  // From 31 to 364 days the age is counted in whole 30-day months (45 gives 1, 364 gives 12); from
  // 365 on it is in 365-day years (730 gives 2).
  if (d < 365) return tr_with("time.months", {std::to_string(d / 30)});
  return tr_with("time.years", {std::to_string(d / 365)});
}

std::string icon_letter(std::string_view title) {
  if (title.empty()) return "?";
  const std::string_view first = first_character(title);
  const auto lead = static_cast<unsigned char>(first[0]);
  // ASCII a..z moves up by 32 to A..Z; digits, punctuation and capitals are kept as they are.
  if (lead < 0x80) return std::string(1, lead >= 'a' && lead <= 'z' ? static_cast<char>(lead - 32) : first[0]);
  // Two-byte sequences below U+00B5 (C2 80 .. C2 B4) stay as they are.
  if (lead == 0xC2 && static_cast<unsigned char>(first[1]) < 0xB5) return std::string(first);
  // Everything else goes to text::to_upper, including a lone broken lead byte.
  return text::to_upper(first);
}

std::uint8_t icon_corner_radius(float side) {
  // A side of 40 gives 7.2, rounded to 7; a side of 2000 gives 360, clamped to 255; a negative
  // side clamps to 0.
  return static_cast<std::uint8_t>(std::clamp(std::round(side * 0.18f), 0.0f, 255.0f));
}

} // namespace ke
