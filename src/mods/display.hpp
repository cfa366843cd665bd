#pragma once
// The short texts of catalogue cards and tables: counts, ages and the letter of a
// project's placeholder icon.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ke {

// 999, 1.2k, 1000.0k, 2.3M.
std::string compact_count(std::uint64_t n);

// The age of a date `days` whole days old: "today", "yesterday", "{0} days ago"
// up to 30, then months of 30 days, then years of 365. A date after today reads
// "today"; none gives the empty text.
std::string relative_days_text(std::optional<std::int64_t> days);

// The placeholder icon's letter: the title's first character in upper case (full
// Unicode mapping from U+00B5 on, which may give several characters), "?" for an
// empty title.
std::string icon_letter(std::string_view title);

// The icon tile's corner radius for a side: side × 0.18, rounded, 0..255.
std::uint8_t icon_corner_radius(float side);

} // namespace ke
