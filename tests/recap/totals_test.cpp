/*
 * Tests aggregate_recap, which folds the sessions whose start falls in a period's UTC range into
 * RecapTotals. It counts sessions and distinct days, play seconds from ticks, per-slot ticks,
 * distance and travel modes from *_one_cm statistics, deaths and kills, servers, and blocks
 * placed. Sums clamp at the 64-bit maximum. humanize_id, which turns an id into display words, is
 * tested last.
 */
#include <gtest/gtest.h>

#include <limits>

#include "recap/totals.hpp"
#include "support/temp_dir.hpp"

namespace ke::test {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
// 2024-03-10T12:00:00Z.
constexpr std::int64_t kMarch2024 = 1'710'072'000'000;
const RecapPeriod kMarch = RecapPeriod::month_of(2024, 3);

// A session with only a start time, every count left at zero.
Session at(std::int64_t start) {
  Session s;
  s.start = start;
  return s;
}

TEST(AggregateRecap, a_session_counts_in_the_utc_period_of_its_start_whatever_the_zone) {
  // A zone many hours east of UTC would move these sessions into other periods if local time were
  // used.
  ScopedEnv zone("TZ", "Pacific/Kiritimati");
  // The last millisecond of one year and the first of the next.
  const std::vector<Session> sessions = {at(1'704'067'199'999), at(1'704'067'200'000)};
  struct Case {
    RecapPeriod period;
    std::uint64_t sessions;
  };
  for (const Case c : {Case{RecapPeriod::month_of(2023, 12), 1}, Case{RecapPeriod::month_of(2024, 1), 1},
                       Case{RecapPeriod::year_of(2023), 1}, Case{RecapPeriod::year_of(2024), 1},
                       Case{RecapPeriod::month_of(2024, 2), 0}})
    EXPECT_EQ(aggregate_recap(sessions, c.period).sessions, c.sessions) << c.period.year << "-" << c.period.month;
}

TEST(AggregateRecap, sums_play_time_slots_statistics_and_distances) {
  std::vector<Session> sessions(3, at(kMarch2024));
  // Seconds are computed per session, so each 39 ticks gives 1 second and three sessions give 3,
  // not 117 / 20 = 5.
  for (auto &s : sessions) s.ticks = 39;
  // Only nine slots are summed: session 0's extra three are dropped, and session 1 adds 100 to the
  // first three.
  sessions[0].slots = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  sessions[1].slots = {100, 100, 100};
  // Distance sums every *_one_cm statistic except fall: 500 + 300 + 7 + 1 = 808. Case matters, so
  // Deaths is ignored, and jump counts for nothing here.
  sessions[0].stats = {{"fall_one_cm", 500}, {"walk_one_cm", 500}, {"sprint_one_cm", 300},
                       {"deaths", 2},        {"mob_kills", 7},     {"player_kills", 1},
                       {"_one_cm", 7},       {"Deaths", 9},        {"jump", 40}};
  sessions[2].stats = {{"deaths", 1}, {"walk_one_cm", 1}};
  // A day later, still March: a second day.
  sessions[2].start += 86'400'000;
  sessions.push_back(at(kMarch2024 - 40LL * 86'400'000)); // January: not counted

  const RecapTotals t = aggregate_recap(sessions, kMarch);
  EXPECT_EQ(t.sessions, 3u);
  EXPECT_EQ(t.days, 2u);
  EXPECT_EQ(t.seconds, 3u);
  EXPECT_EQ(t.slot_ticks, (std::array<std::uint64_t, 9>{101, 102, 103, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(t.distance_cm, 808u);
  EXPECT_EQ(t.deaths, 3u);
  EXPECT_EQ(t.mob_kills, 7u);
  EXPECT_EQ(t.player_kills, 1u);
  using Modes = std::vector<std::pair<std::string, std::uint64_t>>;
  // Modes are named by the part before _one_cm (walk sums 500 and 1) and sorted by distance,
  // largest first.
  EXPECT_EQ(t.modes, (Modes{{"walk", 501}, {"sprint", 300}, {"", 7}}));
}

TEST(AggregateRecap, blocks_sort_by_count_then_id_and_servers_keep_their_first_name) {
  std::vector<Session> sessions(3, at(kMarch2024));
  // Blocks sum across sessions and sort by count descending, then by id ascending, so dirt_path
  // follows dirt.
  sessions[0].placed = {{"minecraft:dirt", 5}, {"minecraft:stone", 5}, {"minecraft:sand", 9}};
  sessions[0].server = "play.example";
  sessions[0].name = "First name";
  sessions[0].ticks = 200;
  sessions[1].server = "play.example";
  sessions[1].name = "Later name";
  sessions[1].ticks = 200;
  sessions[2].server = "sp_world";
  sessions[2].name = "My world";
  sessions[2].ticks = 20;
  sessions[2].placed = {{"minecraft:dirt_path", 5}};

  const RecapTotals t = aggregate_recap(sessions, kMarch);
  using Blocks = std::vector<std::pair<std::string, std::uint64_t>>;
  EXPECT_EQ(t.blocks,
            (Blocks{{"minecraft:sand", 9}, {"minecraft:dirt", 5}, {"minecraft:dirt_path", 5}, {"minecraft:stone", 5}}));
  ASSERT_EQ(t.servers.size(), 2u);
  // A server keeps the name from its first session, and its seconds sum across sessions: 200 ticks
  // is 10 seconds, twice gives 20.
  EXPECT_EQ(t.servers[0].name, "First name");
  EXPECT_FALSE(t.servers[0].singleplayer);
  EXPECT_EQ(t.servers[0].seconds, 20u);
  EXPECT_EQ(t.servers[1].name, "My world");
  EXPECT_TRUE(t.servers[1].singleplayer);
}

TEST(AggregateRecap, an_empty_list_gives_zeros_for_both_periods) {
  // The previous period also gives zeros for an empty list.
  for (const RecapPeriod p : {kMarch, kMarch.previous()}) {
    const RecapTotals t = aggregate_recap({}, p);
    EXPECT_EQ(t.sessions + t.days + t.seconds + t.distance_cm + t.deaths + t.mob_kills + t.player_kills, 0u);
    EXPECT_TRUE(t.servers.empty() && t.modes.empty() && t.blocks.empty());
    EXPECT_EQ(t.slot_ticks, (std::array<std::uint64_t, 9>{}));
  }
}

TEST(AggregateRecap, sums_near_two_to_the_64_saturate_instead_of_wrapping) {
  std::vector<Session> sessions(2, at(kMarch2024));
  for (auto &s : sessions) {
    s.ticks = kMax;
    s.slots = {kMax - 1};
    s.stats = {{"deaths", kMax / 2 + 1}, {"walk_one_cm", kMax}, {"boat_one_cm", 5}};
    s.placed = {{"minecraft:stone", kMax}};
  }
  const RecapTotals t = aggregate_recap(sessions, kMarch);
  // Each session's kMax ticks gives kMax / 20 seconds, and the two still fit without clamping.
  EXPECT_EQ(t.seconds, 2 * (kMax / 20));
  // Slots, deaths, distance, modes and blocks each clamp at kMax instead of wrapping.
  EXPECT_EQ(t.slot_ticks[0], kMax);
  EXPECT_EQ(t.deaths, kMax);
  EXPECT_EQ(t.distance_cm, kMax);
  EXPECT_EQ(t.modes.front(), (std::pair<std::string, std::uint64_t>{"walk", kMax}));
  EXPECT_EQ(t.blocks.front().second, kMax);
}

TEST(HumanizeId, takes_the_name_after_the_namespace_and_capitalises_each_word) {
  struct Case {
    const char *id;
    const char *expected;
  };
  // Only the text after the last colon is used. Underscores split words, empty words disappear,
  // and ß upper-cases to SS.
  const Case cases[] = {
      {"minecraft:oak_planks", "Oak Planks"}, {"a__b", "A B"},    {"stone", "Stone"}, {"minecraft:", ""},
      {"mod:x:ßand_ölbaum", "SSand Ölbaum"},  {"_lead_", "Lead"},
  };
  for (const auto &c : cases) EXPECT_EQ(humanize_id(c.id), c.expected) << c.id;
}

} // namespace
} // namespace ke::test
