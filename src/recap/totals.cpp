/*
 * Sums the sessions whose start falls in a recap period into totals: play time, distinct days,
 * deaths and kills, hotbar use, distance per travel mode, blocks placed and time per server. Every
 * sum saturates at the 64-bit maximum instead of wrapping. Servers are ordered by time and then by
 * first appearance, modes by count, and blocks by count and then by id.
 */
#include "recap/totals.hpp"

#include <algorithm>
#include <bitset>
#include <limits>
#include <unordered_map>

#include "core/text.hpp"

namespace ke {
namespace {

constexpr std::string_view kDistanceSuffix = "_one_cm";

struct Accumulated {
  RecapServer server;
  // Insertion order, so that equal times keep a stable order from frame to frame.
  std::size_t order = 0;
};

// Every counted session lies in the period's year, so month and day tell dates apart.
std::size_t day_of_year_key(const UtcDate &d) { return d.month * 32u + d.day; }

void add_to(std::uint64_t &total, std::uint64_t value) { total = saturating_add(total, value); }

// Example: "walk_one_cm" adds to the distance and to mode "walk". "fall_one_cm" and names without
// the suffix (other than the three counters) are ignored.
void add_statistic(RecapTotals &totals, std::unordered_map<std::string, std::uint64_t> &modes, const std::string &name,
                   std::uint64_t value) {
  if (name == "deaths") return add_to(totals.deaths, value);
  if (name == "mob_kills") return add_to(totals.mob_kills, value);
  if (name == "player_kills") return add_to(totals.player_kills, value);
  if (name == "fall_one_cm" || !name.ends_with(kDistanceSuffix)) return;
  add_to(totals.distance_cm, value);
  add_to(modes[name.substr(0, name.size() - kDistanceSuffix.size())], value);
}

// Sorts by count, largest first. Without ties_by_name, equal counts keep no defined order, since
// they come from an unordered map.
std::vector<std::pair<std::string, std::uint64_t>> largest_first(std::unordered_map<std::string, std::uint64_t> map,
                                                                 bool ties_by_name) {
  std::vector<std::pair<std::string, std::uint64_t>> list(std::make_move_iterator(map.begin()),
                                                          std::make_move_iterator(map.end()));
  std::sort(list.begin(), list.end(), [&](const auto &a, const auto &b) {
    if (a.second != b.second) return a.second > b.second;
    return ties_by_name && a.first < b.first;
  });
  return list;
}

} // namespace

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return std::numeric_limits<std::uint64_t>::max();
  return sum;
}

RecapTotals aggregate_recap(const std::vector<Session> &sessions, const RecapPeriod &period) {
  RecapTotals totals;
  std::unordered_map<std::string_view, Accumulated> servers;
  std::unordered_map<std::string, std::uint64_t> modes;
  std::unordered_map<std::string, std::uint64_t> blocks;
  // day_of_year_key gives month * 32 + day, at most 12 * 32 + 31 = 415, which fits in 416 bits.
  // The dates are only distinct because every counted session lies in one year.
  std::bitset<13 * 32> dates;

  for (const Session &s : sessions) {
    const UtcDate date = utc_date(s.start);
    // A month period also needs the month to match; the date is the UTC date of the start.
    if (date.year != period.year || (period.kind == RecapKind::Month && date.month != period.month)) continue;
    ++totals.sessions;
    dates.set(day_of_year_key(date));
    // Each session is cut to whole seconds on its own: 39 ticks count as 1 s, so the remainders
    // are lost.
    const std::uint64_t seconds = s.ticks / 20;
    add_to(totals.seconds, seconds);

    // The keys are views into the sessions' server strings, which outlive the map. A server's name
    // is taken from its first session only.
    auto [entry, fresh] = servers.try_emplace(s.server);
    if (fresh) {
      entry->second.server = RecapServer{s.name, s.server.starts_with("sp_"), 0};
      // The size just after insertion, so orders run 1, 2, 3 in the order servers first appear.
      entry->second.order = servers.size();
    }
    add_to(entry->second.server.seconds, seconds);

    // Only the first nine slots count; any further slots are ignored.
    for (std::size_t i = 0; i < std::min<std::size_t>(s.slots.size(), 9); ++i) add_to(totals.slot_ticks[i], s.slots[i]);
    for (const auto &[name, value] : s.stats) add_statistic(totals, modes, name, value);
    for (const auto &[id, count] : s.placed) add_to(blocks[id], count);
  }

  totals.days = dates.count();
  std::vector<Accumulated> list;
  list.reserve(servers.size());
  for (auto &[key, value] : servers) list.push_back(std::move(value));
  std::sort(list.begin(), list.end(), [](const Accumulated &a, const Accumulated &b) {
    if (a.server.seconds != b.server.seconds) return a.server.seconds > b.server.seconds;
    return a.order < b.order;
  });
  for (auto &a : list) totals.servers.push_back(std::move(a.server));
  totals.modes = largest_first(std::move(modes), false);
  totals.blocks = largest_first(std::move(blocks), true);
  return totals;
}

// Drops everything up to the last ':' and joins the '_' pieces with spaces, each piece starting
// with an upper-case character. Example: "minecraft:oak_planks" gives "Oak Planks". Empty pieces,
// as from "a__b", are skipped.
std::string humanize_id(std::string_view id) {
  auto colon = id.rfind(':');
  std::string_view rest = colon == std::string_view::npos ? id : id.substr(colon + 1);
  std::string out;
  for (std::string_view piece : text::split(rest, '_')) {
    if (piece.empty()) continue;
    if (!out.empty()) out += ' ';
    // The first character (a whole UTF-8 sequence) gets its full upper-case mapping.
    std::size_t first = 1;
    while (first < piece.size() && (static_cast<unsigned char>(piece[first]) & 0xC0) == 0x80) ++first;
    out += text::to_upper(piece.substr(0, first));
    out += piece.substr(first);
  }
  return out;
}

} // namespace ke
