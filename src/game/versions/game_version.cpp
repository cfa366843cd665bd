/*
 * Reads game version ids made of two or three dot-separated numbers and decides one feature from
 * them.
 */
#include <limits>

#include "game/versions/versions.hpp"

namespace ke {
namespace {

// Only an optional '+' and digits are accepted, and the value is checked after each digit, so
// "4294967296" fails instead of wrapping.
std::optional<std::uint32_t> parse_u32(std::string_view part) {
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

} // namespace

std::optional<GameVersion> parse_game_version(std::string_view text) {
  std::vector<std::uint32_t> numbers;
  std::size_t start = 0;
  while (true) {
    const auto dot = text.find('.', start);
    auto number = parse_u32(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (!number || numbers.size() == 3) return std::nullopt;
    numbers.push_back(*number);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (numbers.size() < 2) return std::nullopt;
  return GameVersion{numbers[0], numbers[1], numbers.size() == 3 ? numbers[2] : 0};
}

bool has_graphics_backend_option(std::string_view game_version) {
  if (auto v = parse_game_version(game_version)) return v->major > 26 || (v->major == 26 && v->minor >= 2);
  // Ids that do not parse, such as "26.2-snapshot-1", count when they start with "26." but not
  // "26.1".
  return game_version.size() >= 3 && game_version.starts_with("26.") && !game_version.starts_with("26.1");
}

} // namespace ke
