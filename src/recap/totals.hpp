#pragma once
// The sessions of one period folded into the figures of the Recap page.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "recap/period.hpp"
#include "recap/session.hpp"

namespace ke {

struct RecapServer {
  // The "name" of the first session met for this "server" value.
  std::string name;
  bool singleplayer = false;
  std::uint64_t seconds = 0;
};

struct RecapTotals {
  // Most played first; equal times in no particular order.
  std::vector<RecapServer> servers;
  // Centimetres per travel mode, longest first.
  std::vector<std::pair<std::string, std::uint64_t>> modes;
  // Blocks placed per block id, most first, equal counts by id.
  std::vector<std::pair<std::string, std::uint64_t>> blocks;
  std::uint64_t sessions = 0;
  // Distinct UTC dates on which a session of the period started.
  std::uint64_t days = 0;
  // Sum over the sessions of ticks / 20, each rounded down.
  std::uint64_t seconds = 0;
  // All travel modes, falling excluded.
  std::uint64_t distance_cm = 0;
  std::array<std::uint64_t, 9> slot_ticks{};
  std::uint64_t mob_kills = 0;
  std::uint64_t player_kills = 0;
  std::uint64_t deaths = 0;
};

// Every sum saturates at the largest 64-bit value: the files come from game
// folders, and a crafted one must not wrap a total round to a small number.
RecapTotals aggregate_recap(const std::vector<Session> &sessions, const RecapPeriod &period);

// "minecraft:oak_planks" -> "Oak Planks": the part after the last colon, split at
// underscores, each piece's first character upper-cased.
std::string humanize_id(std::string_view id);

// a + b, or the largest value when that would not fit.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b);

} // namespace ke
