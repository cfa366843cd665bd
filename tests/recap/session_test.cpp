/*
 * Tests parse_session and load_recap_sessions. parse_session reads one session from strict JSON,
 * in either an object with named keys or an array of up to eight positional values.
 * load_recap_sessions gathers sessions from each instance folder's tamsor/recap folder under the
 * temporary home. Files that fail to parse are left out of the list instead of failing the load.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "config/paths.hpp"
#include "recap/session.hpp"
#include "support/temp_dir.hpp"

namespace ke::test {
namespace {

namespace fs = std::filesystem;

// `levels` nested arrays, the outermost object counting as the first level.
std::string nested_unknown(std::size_t levels) {
  // Needs levels of at least 2 to be valid JSON; 128 gives the object plus 127 nested arrays.
  return "{\"x\": " + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
}

// An array of count zeros; a count of 1 gives [0].
std::string array_of(std::size_t count) {
  std::string text = "[0";
  for (std::size_t i = 1; i < count; ++i) text += ", 0";
  return text + "]";
}

TEST(ParseSession, accepts_and_rejects_as_the_file_rules_say) {
  struct Case {
    const char *name;
    std::string text;
    bool ok;
  };
  // Only integers are accepted. Start is signed 64-bit, while ticks, slots and statistics are
  // unsigned 64-bit. A repeated known key is rejected, but an unknown key may repeat and hold
  // anything, nested up to 128 levels. No byte-order mark is allowed, and only whitespace may
  // follow the value. Key names are case-sensitive.
  const Case cases[] = {
      {"no keys", "{}", true},
      {"byte-order mark", "\xEF\xBB\xBF{}", false},
      {"empty file", "", false},
      {"text after the object", "{} x", false},
      {"whitespace after the object", "{}\r\n\t ", true},
      {"exponent", R"({"start": 1.7e12})", false},
      {"fraction", R"({"ticks": 1.0})", false},
      {"negative start", R"({"start": -5})", true},
      {"smallest start", R"({"start": -9223372036854775808})", true},
      {"start above the signed range", R"({"start": 9223372036854775808})", false},
      {"negative ticks", R"({"ticks": -1})", false},
      {"null ticks", R"({"ticks": null})", false},
      {"string ticks", R"({"ticks": "5"})", false},
      {"largest ticks", R"({"ticks": 18446744073709551615})", true},
      {"ticks above the range", R"({"ticks": 18446744073709551616})", false},
      {"server twice", R"({"server": "a", "server": "b"})", false},
      {"unknown key twice", R"({"v": 1, "v": 2})", true},
      {"number as server", R"({"server": 5})", false},
      {"negative slot", R"({"slots": [1, -1]})", false},
      {"negative statistic", R"({"stats": {"deaths": -1}})", false},
      {"unknown keys of every kind", R"({"o": {"a": [1.5, null]}, "a": [-1, "x"], "s": "t", "n": null, "f": 2.5})",
       true},
      {"128 levels inside an unknown key", nested_unknown(128), true},
      {"129 levels inside an unknown key", nested_unknown(129), false},
      {"array of eight values", R"([1, 2, "s", "n", 3, [4], {"deaths": 5}, {}])", true},
      {"array of nine values", array_of(9), false},
      {"array with a wrong type", R"([1, 2, 3])", false},
      {"a bare number", "5", false},
      {"a key in upper case is unknown", R"({"Ticks": -1})", true},
  };
  for (const auto &c : cases) EXPECT_EQ(parse_session(c.text).has_value(), c.ok) << c.name;
}

TEST(ParseSession, reads_every_field_of_the_object_and_of_the_array_form) {
  // Escapes are decoded. Inside stats a repeated name keeps the last value, 4, unlike a repeated
  // top-level known key.
  auto s = parse_session(R"({"start": 1700000000000, "end": 1700000360000, "server": "sp_W\u00e9lt",
    "name": "My \"world\"", "ticks": 7200, "slots": [1, 2, 3], "stats": {"deaths": 1, "deaths": 4, "walk_one_cm": 9},
    "placed": {"minecraft:stone": 3}, "extra": {"deep": [1]}})");
  ASSERT_TRUE(s.has_value()) << s.error().to_string();
  EXPECT_EQ(s->start, 1'700'000'000'000);
  EXPECT_EQ(s->end, 1'700'000'360'000);
  EXPECT_EQ(s->server, "sp_W\u00e9lt");
  EXPECT_EQ(s->name, "My \"world\"");
  EXPECT_EQ(s->ticks, 7200u);
  EXPECT_EQ(s->slots, (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(s->stats.at("deaths"), 4u);
  EXPECT_EQ(s->stats.at("walk_one_cm"), 9u);
  EXPECT_EQ(s->placed.at("minecraft:stone"), 3u);

  // Slots are not capped at parse time.
  auto twelve = parse_session(R"({"slots": [1,2,3,4,5,6,7,8,9,10,11,12]})");
  ASSERT_TRUE(twelve.has_value());
  EXPECT_EQ(twelve->slots.size(), 12u);

  // The array form fills start, end, server, name and ticks in that order, and the rest stay
  // empty.
  auto positional = parse_session(R"([-5, 6, "srv", "Name", 40])");
  ASSERT_TRUE(positional.has_value());
  EXPECT_EQ(positional->start, -5);
  EXPECT_EQ(positional->end, 6);
  EXPECT_EQ(positional->server, "srv");
  EXPECT_EQ(positional->name, "Name");
  EXPECT_EQ(positional->ticks, 40u);
  EXPECT_TRUE(positional->slots.empty() && positional->stats.empty() && positional->placed.empty());

  // Missing keys leave zero and empty values.
  auto empty = parse_session("{}");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->start, 0);
  EXPECT_TRUE(empty->server.empty());
  EXPECT_EQ(empty->ticks, 0u);
}

TEST(LoadRecapSessions, reads_only_json_files_in_every_game_folders_recap_folder) {
  TempHome home;
  const fs::path instances = data_path("instances");
  const auto recap = [&](const std::string &game) { return instances / game / "tamsor" / "recap"; };
  const auto session = [](int ticks) { return "{\"ticks\": " + std::to_string(ticks) + "}"; };
  // Only .json files with a lower-case extension and a non-empty stem are read, as regular files.
  // The -1 ticks file fails to parse and is skipped.
  write_text(recap("alive") / "1700000000000.json", session(1));
  write_text(recap("alive") / "notes.json", session(2));
  write_text(recap("alive") / "a.JSON", session(100));
  write_text(recap("alive") / "1700000000000.json.tmp", session(200));
  write_text(recap("alive") / ".json", session(300));
  write_text(recap("alive") / "broken.json", "{\"ticks\": -1}");
  fs::create_directories(recap("alive") / "folder.json");
  // A profile that no longer exists still has its folder scanned.
  write_text(recap("removed-profile") / "x.json", session(4));
  // A plain file, a folder without tamsor and a recap path that is a file are all passed over.
  write_text(instances / "plain-file", session(400));
  fs::create_directories(instances / "no-tamsor" / "mods");
  write_text(instances / "not-a-folder" / "tamsor" / "recap", session(500));

  std::vector<std::uint64_t> ticks;
  for (const auto &s : load_recap_sessions()) ticks.push_back(s.ticks);
  std::sort(ticks.begin(), ticks.end());
  EXPECT_EQ(ticks, (std::vector<std::uint64_t>{1, 2, 4}));
}

TEST(LoadRecapSessions, nothing_to_read_gives_an_empty_list) {
  TempHome home;
  EXPECT_TRUE(load_recap_sessions().empty());
}

} // namespace
} // namespace ke::test
