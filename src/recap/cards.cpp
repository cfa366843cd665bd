/*
 * Turns the current and previous recap totals into display text, formatting numbers with
 * recap/format helpers and translating labels by key. recap_card_contents builds six cards and
 * then attaches change chips that compare against the previous totals. distance_details, the
 * ranked lists and recap_slots derive lines and bar fractions from the same totals. Nothing is
 * cached, so each call recomputes everything from its arguments.
 */
#include "recap/cards.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "i18n/i18n.hpp"

namespace ke {
namespace {

// A distance in km with the translation key that names it. The table is in ascending order, which
// both landmark searches in distance_details rely on.
struct Landmark {
  const char *key;
  double km;
};
constexpr std::array<Landmark, 13> kLandmarks = {{
    {"recap.cmp.football", 0.105},
    {"recap.cmp.marathon", 42.195},
    {"recap.cmp.constance", 63},
    {"recap.cmp.luxembourg", 82},
    {"recap.cmp.netherlands", 310},
    {"recap.cmp.switzerland", 350},
    {"recap.cmp.austria", 575},
    {"recap.cmp.germany", 876},
    {"recap.cmp.rhine", 1233},
    {"recap.cmp.usa", 4500},
    {"recap.cmp.wall", 21196},
    {"recap.cmp.earth", 40075},
    {"recap.cmp.moon", 384400},
}};
// Earth's circumference in km, the base of the share-of-Earth line.
constexpr double kEarthKm = 40075;
constexpr std::size_t kTopServers = 5;
constexpr std::size_t kTopBlocks = 8;
constexpr std::size_t kModesShown = 3;

std::string as_number(double x) { return format_recap_number(x); }

// The chip of a figure; `good_when_up` false for figures that should fall.
void set_change(RecapCardContent &card, std::uint64_t current, std::uint64_t previous, bool good_when_up) {
  // When change_vs_previous yields nothing, the card keeps no chip; with good_when_up false, as
  // for deaths, a fall is shown green.
  auto change = change_vs_previous(current, previous);
  if (!change) return;
  card.change = std::move(change->text);
  card.change_good = good_when_up ? change->up : !change->up;
}

std::uint64_t blocks_placed(const RecapTotals &totals) {
  std::uint64_t sum = 0;
  // The sum saturates, so very large counts cannot wrap around.
  for (const auto &[id, count] : totals.blocks) sum = saturating_add(sum, count);
  return sum;
}

} // namespace

std::string playtime_facts(const RecapTotals &cur, const RecapPeriod &period) {
  const double seconds = static_cast<double>(cur.seconds);
  // Hours times 0.5 gives the movie count, and the share divides playtime by the period's seconds.
  // Example: 7,200 s gives 1 movie, and over 10 days 7,200 / 864,000 gives 0.83 %.
  return tr_with("recap.playtime_facts",
                 {format_grouped(cur.sessions), format_grouped(cur.days), as_number(seconds / 3600 * 0.5),
                  as_number(seconds / (period.days() * 86'400.0) * 100)});
}

std::string travel_mode_line(const std::string &mode, std::uint64_t cm) {
  return travel_mode_label(mode) + " " + format_distance_cm(cm);
}

std::vector<std::string> distance_details(const RecapTotals &cur) {
  if (cur.distance_cm == 0) return {};
  // There are 100,000 cm in a km.
  const double km = static_cast<double>(cur.distance_cm) / 100'000;
  std::vector<std::string> lines;
  lines.push_back(tr_with("recap.earth", {as_number(km / kEarthKm * 100)}));

  // Keeps the last landmark not beyond the distance. Below the first landmark it stays on the
  // football one, which gives a percent line.
  const Landmark *landmark = &kLandmarks.front();
  for (const Landmark &l : kLandmarks)
    if (l.km <= km) landmark = &l;
  const double ratio = km / landmark->km;
  // Example: 100 km picks luxembourg at 82 km, ratio 1.22, so a times line is added; the next goal
  // is netherlands at 310 km, 210 km away.
  if (ratio >= 1)
    lines.push_back(tr_with("recap.times", {as_number(ratio), tr(landmark->key)}));
  else
    lines.push_back(tr_with("recap.percent_of", {as_number(ratio * 100), tr(landmark->key)}));

  // Beyond the last landmark there is no next-goal line.
  auto goal = std::find_if(kLandmarks.begin(), kLandmarks.end(), [&](const Landmark &l) { return l.km > km; });
  if (goal != kLandmarks.end()) lines.push_back(tr_with("recap.next", {as_number(goal->km - km), tr(goal->key)}));

  std::string modes;
  // At most three modes are joined with middle dots, in the order of cur.modes; the line is still
  // added, and is empty, when there are no modes.
  for (std::size_t i = 0; i < std::min(cur.modes.size(), kModesShown); ++i) {
    if (i) modes += " \u00B7 ";
    modes += travel_mode_line(cur.modes[i].first, cur.modes[i].second);
  }
  lines.push_back(std::move(modes));
  return lines;
}

std::array<RecapCardContent, 6> recap_card_contents(const RecapTotals &cur, const RecapTotals &prev, Rgb accent) {
  // With zero deaths the divisor is 1, so K/D equals the kill count.
  const double kd = static_cast<double>(cur.player_kills) / static_cast<double>(cur.deaths == 0 ? 1 : cur.deaths);
  // At least one minute is counted, so the per-hour rate stays finite with no playtime.
  const double hours = std::max(static_cast<double>(cur.seconds) / 3600, 1.0 / 60);
  const auto singleplayer = static_cast<std::uint64_t>(
      std::count_if(cur.servers.begin(), cur.servers.end(), [](const RecapServer &s) { return s.singleplayer; }));
  const std::uint64_t placed_now = blocks_placed(cur);
  // Each card starts with no chip and green colour; set_change overrides these afterwards.
  const auto card = [&](std::string value, std::string icon, const char *title, std::vector<std::string> lines) {
    return RecapCardContent{std::move(value), {}, true, std::move(icon), accent, tr(title), std::move(lines)};
  };

  std::array<RecapCardContent, 6> cards = {
      card(format_distance_cm(cur.distance_cm), "🗺", "recap.distance", distance_details(cur)),
      card(format_grouped(cur.mob_kills), "🗡", "recap.mob_kills",
           {tr_with("recap.per_hour", {as_number(static_cast<double>(cur.mob_kills) / hours)})}),
      card(format_grouped(cur.player_kills), "⚔", "recap.player_kills",
           {tr_with("recap.kd", {format_decimals(kd, 2)})}),
      card(format_grouped(cur.deaths), "💀", "recap.deaths",
           {cur.deaths > 0 ? tr_with("recap.per_death", {format_duration_secs(cur.seconds / cur.deaths)})
                           : tr("recap.no_deaths")}),
      card(format_grouped(cur.servers.size() - singleplayer), "🌐", "recap.servers",
           {tr_with("recap.worlds", {format_grouped(singleplayer)})}),
      card(format_grouped(placed_now), "📦", "recap.placed",
           {cur.blocks.empty() ? std::string() : tr_with("recap.favourite", {humanize_id(cur.blocks.front().first)})}),
  };
  // The servers card, index 4, gets no chip.
  set_change(cards[0], cur.distance_cm, prev.distance_cm, true);
  set_change(cards[1], cur.mob_kills, prev.mob_kills, true);
  set_change(cards[2], cur.player_kills, prev.player_kills, true);
  set_change(cards[3], cur.deaths, prev.deaths, false);
  set_change(cards[5], placed_now, blocks_placed(prev), true);
  return cards;
}

std::vector<RecapBarRow> top_server_rows(const RecapTotals &cur) {
  // The first entry's seconds make a full bar, and other rows are shares of it; a zero first entry
  // uses 1 to avoid division by zero.
  const std::uint64_t first = cur.servers.empty() ? 0 : cur.servers.front().seconds;
  const double max = first == 0 ? 1 : static_cast<double>(first);
  std::vector<RecapBarRow> rows;
  for (std::size_t i = 0; i < std::min(cur.servers.size(), kTopServers); ++i) {
    const RecapServer &s = cur.servers[i];
    rows.push_back({std::string(s.singleplayer ? "🏠" : "🌐") + " " + s.name, format_duration_secs(s.seconds),
                    static_cast<float>(static_cast<double>(s.seconds) / max)});
  }
  return rows;
}

std::vector<RecapBarRow> top_block_rows(const RecapTotals &cur) {
  if (cur.blocks.empty()) return {};
  const std::uint64_t first = cur.blocks.front().second;
  const double max = first == 0 ? 1 : static_cast<double>(first);
  std::vector<RecapBarRow> rows;
  for (std::size_t i = 0; i < std::min(cur.blocks.size(), kTopBlocks); ++i) {
    const auto &[id, count] = cur.blocks[i];
    rows.push_back({std::to_string(i + 1) + ". " + humanize_id(id), format_grouped(count),
                    static_cast<float>(static_cast<double>(count) / max)});
  }
  return rows;
}

// Clamping keeps tiny shares visible as a sliver and caps them at a full bar.
float bar_fraction(float fraction) { return std::min(std::max(fraction, 0.02f), 1.0f); }

RecapSlots recap_slots(const RecapTotals &cur) {
  std::uint64_t sum = 0;
  std::size_t best = 0;
  for (std::size_t i = 0; i < cur.slot_ticks.size(); ++i) {
    sum = saturating_add(sum, cur.slot_ticks[i]);
    // Using >= lets a later slot take over on a tie.
    if (cur.slot_ticks[i] >= cur.slot_ticks[best]) best = i;
  }
  const double total = sum == 0 ? 1 : static_cast<double>(sum);
  const std::uint64_t largest = cur.slot_ticks[best];
  RecapSlots out;
  for (std::size_t i = 0; i < cur.slot_ticks.size(); ++i) {
    const double ticks = static_cast<double>(cur.slot_ticks[i]);
    RecapSlot &slot = out.slots[i];
    // Brightness scales linearly from 0.12 to 1 against the largest slot. Example: largest 200 and
    // ticks 50 gives 0.12 + 0.22 = 0.34.
    slot.k = largest == 0 ? 0.12f : static_cast<float>(0.12 + 0.88 * ticks / static_cast<double>(largest));
    // Each share is rounded on its own, so the percents may not add up to 100.
    slot.percent = static_cast<std::uint64_t>(std::round(ticks / total * 100));
    slot.best = largest > 0 && i == best;
  }
  // The fact shows the slot as 1-based.
  if (largest > 0)
    out.fact =
        tr_with("recap.slot_fact", {std::to_string(best + 1), as_number(static_cast<double>(largest) / total * 100)});
  return out;
}

} // namespace ke
