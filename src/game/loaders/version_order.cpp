/*
 * Orders version strings by their numbers alone. numeric_parts turns each digit run into an
 * integer, and sort_newest_first compares those lists lexicographically in descending order.
 */
#include <algorithm>
#include <charconv>

#include "game/loaders/loaders.hpp"

namespace ke {

std::vector<std::uint64_t> numeric_parts(std::string_view version) {
  std::vector<std::uint64_t> parts;
  std::size_t i = 0;
  while (i < version.size()) {
    if (version[i] < '0' || version[i] > '9') {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < version.size() && version[end] >= '0' && version[end] <= '9') ++end;
    std::uint64_t value = 0;
    auto [ptr, ec] = std::from_chars(version.data() + i, version.data() + end, value);
    // A run too long for 64 bits fails from_chars and is dropped, so the numbers after it shift
    // one place left.
    if (ec == std::errc{} && ptr == version.data() + end) parts.push_back(value);
    i = end;
  }
  return parts;
}

void sort_newest_first(std::vector<std::string> &versions) {
  struct Keyed {
    std::vector<std::uint64_t> key;
    std::string version;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(versions.size());
  for (auto &v : versions) keyed.push_back({numeric_parts(v), std::move(v)});
  // A list that is a prefix of another counts as less, which is vector's own order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) { return b.key < a.key; });
  // Equal keys keep their input order, so "1.0-beta" and "1.0" (both [1, 0]) stay as given.
  for (std::size_t i = 0; i < keyed.size(); ++i) versions[i] = std::move(keyed[i].version);
}

} // namespace ke
