#pragma once
// What the Recap page's cards say, as pure functions of the two totals: the
// headline facts, the six statistic cards, the ranked lists and the hotbar slots.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.hpp"
#include "recap/format.hpp"
#include "recap/totals.hpp"

namespace ke {

struct RecapCardContent {
  std::string value;
  // The change chip; absent: no chip.
  std::optional<std::string> change;
  // Chip colour: true green, false red.
  bool change_good = true;
  std::string icon;
  Rgb accent{};
  std::string title;
  std::vector<std::string> lines;
};

// One line of a ranked list; `fraction` is its share of the first line.
struct RecapBarRow {
  std::string caption;
  std::string value;
  float fraction = 0;
};

// "12 sessions on 5 days · as long as 0.5 movies · 3.2 % of the period".
std::string playtime_facts(const RecapTotals &cur, const RecapPeriod &period);

// The lines under the distance figure: share of the Earth, a landmark, the next
// goal and the three longest travel modes; none without distance.
std::vector<std::string> distance_details(const RecapTotals &cur);
// "Walking 2.4 km".
std::string travel_mode_line(const std::string &mode, std::uint64_t cm);

// The two rows of three statistic cards, row by row.
std::array<RecapCardContent, 6> recap_card_contents(const RecapTotals &cur, const RecapTotals &prev, Rgb accent);

// The five most played worlds and servers, and the eight most placed blocks.
std::vector<RecapBarRow> top_server_rows(const RecapTotals &cur);
std::vector<RecapBarRow> top_block_rows(const RecapTotals &cur);
// The painted share of a bar: never less than 2 %, never more than all.
float bar_fraction(float fraction);

struct RecapSlot {
  // Brightness of the accent fill, 0.12 to 1.
  float k = 0.12f;
  // Share of all slot ticks in whole per cent.
  std::uint64_t percent = 0;
  bool best = false;
};
struct RecapSlots {
  std::array<RecapSlot, 9> slots;
  // "Slot 5 was selected 37 % of the time"; absent when no slot has ticks.
  std::optional<std::string> fact;
};
// The most used slot wins ties by the higher slot number.
RecapSlots recap_slots(const RecapTotals &cur);

} // namespace ke
