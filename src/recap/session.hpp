#pragma once
// Play sessions that the companion mod Tamsor records in every game folder, under
// tamsor/recap, one JSON file per session named after its start.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/error.hpp"

namespace ke {

struct Session {
  // Unix milliseconds (UTC); "end" is kept but used by nothing else.
  std::int64_t start = 0;
  std::int64_t end = 0;
  // A value beginning with "sp_" is a singleplayer world.
  std::string server;
  std::string name;
  // 20 ticks per second.
  std::uint64_t ticks = 0;
  // Ticks with each hotbar slot selected, slot 1 first; any count is kept.
  std::vector<std::uint64_t> slots;
  std::unordered_map<std::string, std::uint64_t> stats;
  // Blocks placed by namespaced block id.
  std::unordered_map<std::string, std::uint64_t> placed;
};

// How deep a session file may nest, unknown keys included.
inline constexpr std::size_t kSessionMaxDepth = 128;

// One object (or an array of at most eight values in key order) and nothing but
// whitespace after it; integers only, every known key at most once.
Result<Session> parse_session(std::string_view bytes);

// Every readable session of every folder in "instances", in listing order; files
// that do not parse are skipped. Never writes anything.
std::vector<Session> load_recap_sessions();

} // namespace ke
