/*
 * Tests the recap cards built from a period's play totals in English: playtime facts, distance
 * comparisons, and statistic cards with their change against a previous period. It also covers
 * ranked server and block rows and the hotbar slot squares. The helpers set a single field of the
 * totals, so the rest stays zero and shows as zero counts in the strings.
 */
#include <gtest/gtest.h>

#include "i18n/i18n.hpp"
#include "recap/cards.hpp"

namespace ke::test {
namespace {

const Rgb kAccent{124, 92, 255};

RecapTotals with_seconds(std::uint64_t seconds) {
  RecapTotals t;
  t.seconds = seconds;
  return t;
}

RecapTotals with_distance(std::uint64_t cm) {
  RecapTotals t;
  t.distance_cm = cm;
  return t;
}

TEST(RecapCards, playtime_facts_count_movies_and_the_share_of_the_period) {
  set_language("en");
  struct Case {
    std::uint64_t seconds;
    RecapPeriod period;
    std::string expected;
  };
  const Case cases[] = {
      {3600, RecapPeriod::month_of(2025, 1), "0 sessions on 0 days · as long as 0.5 movies · 0.1 % of the period"},
      {86'400, RecapPeriod::month_of(2025, 1), "0 sessions on 0 days · as long as 12 movies · 3.2 % of the period"},
      {86'400, RecapPeriod::month_of(1900, 2), "0 sessions on 0 days · as long as 12 movies · 3.6 % of the period"},
      {86'400, RecapPeriod::month_of(2000, 2), "0 sessions on 0 days · as long as 12 movies · 3.4 % of the period"},
      {864'000, RecapPeriod::year_of(2024), "0 sessions on 0 days · as long as 120 movies · 2.7 % of the period"},
  };
  for (const auto &c : cases) EXPECT_EQ(playtime_facts(with_seconds(c.seconds), c.period), c.expected);
}

// 5,000 cm is 50 m, and 4,219,500 cm is exactly a marathon. 400,000 km goes past the Moon, and
// that case has no next-goal line. The empty last entry is the travel mode line, blank when no
// modes are recorded.
TEST(RecapCards, distance_lines_compare_with_landmarks_and_name_the_next_goal) {
  set_language("en");
  struct Case {
    std::uint64_t cm;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {5'000,
       {"🌍 0.0 % of a trip around the Earth", "≈ 48 % of a football pitch", "0.1 km left to a football pitch", ""}},
      {4'219'500,
       {"🌍 0.1 % of a trip around the Earth", "≈ 1.0× a marathon", "21 km left to Lake Constance (length)", ""}},
      {40'000'000'000, {"🌍 998 % of a trip around the Earth", "≈ 1.0× the way to the Moon", ""}},
  };
  for (const auto &c : cases) EXPECT_EQ(distance_details(with_distance(c.cm)), c.expected) << c.cm;
  // With no distance there are no lines at all.
  EXPECT_TRUE(distance_details(with_distance(0)).empty());

  // 240,000 cm is 2.4 km, 50,000 cm is 500 m and 9,000 cm is 90 m. Only three modes are named, so
  // swim, the smallest, is left out.
  RecapTotals modes = with_distance(300'000);
  modes.modes = {{"walk", 240'000}, {"sprint", 50'000}, {"boat", 9'000}, {"swim", 1'000}};
  EXPECT_EQ(distance_details(modes).back(), "Walking 2.4 km · Sprinting 500 m · Boat 90 m");
}

TEST(RecapCards, statistic_cards_show_figures_chips_and_lines) {
  set_language("en");
  RecapTotals cur = with_seconds(1800);
  cur.mob_kills = 10;
  cur.player_kills = 3;
  cur.deaths = 2;
  cur.servers = {{"World", true, 100}, {"Other", true, 50}};
  RecapTotals prev;
  prev.deaths = 4;
  prev.mob_kills = 10;

  auto cards = recap_card_contents(cur, prev, kAccent);
  EXPECT_EQ(cards[0].title, "Distance travelled");
  EXPECT_EQ(cards[0].value, "0 m");
  EXPECT_TRUE(cards[0].lines.empty());
  // Ten kills in 1800 s make 20 per hour. Equal to the previous ten, the change is +0 % and still
  // marked good.
  EXPECT_EQ(cards[1].lines, std::vector<std::string>{"20 per hour played"});
  EXPECT_EQ(cards[1].change, "+0 % vs. previous");
  EXPECT_TRUE(cards[1].change_good);
  // K/D is 3 kills over 2 deaths. The previous period had no player kills or blocks, and those
  // cards carry no change.
  EXPECT_EQ(cards[2].lines, std::vector<std::string>{"K/D: 1.50"});
  EXPECT_FALSE(cards[2].change.has_value());
  // Fewer deaths is good news.
  EXPECT_EQ(cards[3].change, "\u221250 % vs. previous");
  EXPECT_TRUE(cards[3].change_good);
  EXPECT_EQ(cards[3].lines, std::vector<std::string>{"One death every 15 min"});
  EXPECT_EQ(cards[4].value, "0");
  // Both servers carry the flag shown as 🏠 in the ranked rows. The count stays 0, and they appear
  // as singleplayer worlds in the line.
  EXPECT_EQ(cards[4].lines, std::vector<std::string>{"+ 2 singleplayer worlds"});
  EXPECT_EQ(cards[5].value, "0");
  EXPECT_FALSE(cards[5].change.has_value());
  EXPECT_EQ(cards[5].lines, std::vector<std::string>{""});
  for (const auto &card : cards) EXPECT_EQ(card.accent, kAccent);

  // One kill in 10 s gives 60 per hour, not the 360 a plain division would give. With no deaths,
  // K/D shows the 7 kills as they are.
  RecapTotals brief = with_seconds(10);
  brief.mob_kills = 1;
  brief.player_kills = 7;
  auto more = recap_card_contents(brief, brief, kAccent);
  EXPECT_EQ(more[1].lines, std::vector<std::string>{"60 per hour played"});
  EXPECT_EQ(more[2].lines, std::vector<std::string>{"K/D: 7.00"});
  EXPECT_EQ(more[3].lines, std::vector<std::string>{"Not a single death 🎉"});

  RecapTotals rising;
  rising.deaths = 3;
  rising.player_kills = 1;
  rising.blocks = {{"minecraft:oak_planks", 12}, {"minecraft:dirt", 3}};
  RecapTotals before;
  before.deaths = 3;
  auto again = recap_card_contents(rising, before, kAccent);
  // K/D is 1 over 3, rounded to 0.33. Equal deaths are not marked good.
  EXPECT_EQ(again[2].lines, std::vector<std::string>{"K/D: 0.33"});
  // No change in deaths is not good news either.
  EXPECT_FALSE(again[3].change_good);
  // The block card sums 12 + 3 = 15. It names the block with the largest count from its id without
  // the namespace, words capitalised.
  EXPECT_EQ(again[5].value, "15");
  EXPECT_EQ(again[5].lines, std::vector<std::string>{"Favourite block: Oak Planks"});
}

// 7200 s reads "2 h 0 min" and, as the largest, fills the bar. Home's 36 s is 0.005 of it, which
// bar_fraction raises to 0.02. Block counts get a thousands separator, and 300 of 1,200 gives
// 0.25.
TEST(RecapCards, ranked_lists_and_bars) {
  set_language("en");
  RecapTotals t;
  t.servers = {{"Big", false, 7200}, {"Home", true, 36}};
  t.blocks = {{"minecraft:stone", 1'200}, {"minecraft:oak_log", 300}};
  auto servers = top_server_rows(t);
  ASSERT_EQ(servers.size(), 2u);
  EXPECT_EQ(servers[0].caption, "🌐 Big");
  EXPECT_EQ(servers[0].value, "2 h 0 min");
  EXPECT_FLOAT_EQ(servers[0].fraction, 1.0f);
  EXPECT_EQ(servers[1].caption, "🏠 Home");
  EXPECT_FLOAT_EQ(bar_fraction(servers[1].fraction), 0.02f);
  auto blocks = top_block_rows(t);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].caption, "1. Stone");
  EXPECT_EQ(blocks[0].value, "1,200");
  EXPECT_EQ(blocks[1].caption, "2. Oak Log");
  EXPECT_FLOAT_EQ(blocks[1].fraction, 0.25f);
  EXPECT_TRUE(top_block_rows(RecapTotals{}).empty());
  EXPECT_TRUE(top_server_rows(RecapTotals{}).empty());
}

// The ticks sum to 100. Slots 1 and 4 tie at 40, and only index 4 is marked best; it is named Slot
// 5 because labels count from one. The k values fit 0.12 + 0.88 × ticks / top ticks. So 20 of 40
// gives 0.56, the top gives 1.0, and with no ticks every slot sits at 0.12.
TEST(RecapCards, slot_squares_share_and_ties) {
  set_language("en");
  RecapTotals t;
  t.slot_ticks = {0, 40, 0, 0, 40, 20, 0, 0, 0};
  RecapSlots s = recap_slots(t);
  EXPECT_TRUE(s.slots[4].best);
  EXPECT_FALSE(s.slots[1].best);
  EXPECT_EQ(s.fact, "Slot 5 was selected 40 % of the time");
  EXPECT_EQ(s.slots[5].percent, 20u);
  EXPECT_FLOAT_EQ(s.slots[5].k, 0.56f);
  EXPECT_FLOAT_EQ(s.slots[1].k, 1.0f);

  RecapSlots none = recap_slots(RecapTotals{});
  EXPECT_FALSE(none.fact.has_value());
  for (const auto &slot : none.slots) {
    EXPECT_FLOAT_EQ(slot.k, 0.12f);
    EXPECT_EQ(slot.percent, 0u);
    EXPECT_FALSE(slot.best);
  }
}

} // namespace
} // namespace ke::test
