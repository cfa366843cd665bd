/*
 * Tests for the record-reading machinery shared by settings, profiles and account. A file that
 * breaks any reading rule is renamed to "<name>.invalid-..." and the record falls back to its
 * defaults. Listed lenient forms load without being set aside. The tests also check the error
 * texts that read_record builds from a record_spec, UTF-8 and escaping on write, the nesting and
 * size limits, and how remove_stale_temporaries decides which leftover temporaries to delete.
 */
#include <gtest/gtest.h>

#include "config/config.hpp"
#include "home.hpp"
#include "platform/process.hpp"

#include <unistd.h>

#include <chrono>

namespace ke {
namespace {

// load_settings("en") must equal these when it falls back.
const Settings kDefaults = Settings::defaults("en");

// Each text breaks one reading rule: the file is invalid, the record falls back to
// its defaults and the file is kept aside instead of being lost at the next save.
TEST(RecordFiles, invalid_texts_fall_back_and_are_set_aside) {
  struct Case {
    const char *file;
    std::string text;
  };
  // The settings cases break one rule each, such as a BOM, trailing content, a repeated known key,
  // a float or exponent for an integer, a negative or beyond-u32 number, the wrong type, an
  // unknown or malformed enumeration, a colour component past 255, a short colour, a missing theme
  // key or an array form that does not fit. The profile and account cases do the same, and a
  // single bad profile discards the whole list.
  const Case cases[] = {
      {"settings.json", ""},
      {"settings.json", " \n\t"},
      {"settings.json", "\xEF\xBB\xBF{}"},
      {"settings.json", "{} {}"},
      {"settings.json", R"({"show_ads": false} x)"},
      {"settings.json", R"({"min_ram_mb": 512, "min_ram_mb": 512})"},
      {"settings.json", R"({"min_ram_mb": 1024.0})"},
      {"settings.json", R"({"min_ram_mb": 1e3})"},
      {"settings.json", R"({"min_ram_mb": -1})"},
      {"settings.json", R"({"min_ram_mb": 4294967296})"},
      {"settings.json", R"({"min_ram_mb": "1024"})"},
      {"settings.json", R"({"show_ads": null})"},
      {"settings.json", R"({"show_ads": 1})"},
      {"settings.json", R"({"graphics": "OpenGL"})"},
      {"settings.json", R"({"graphics": {"OpenGl": null, "Vulkan": null}})"},
      {"settings.json", R"({"graphics": {"OpenGl": 1}})"},
      {"settings.json",
       R"({"theme": {"accent": [300, 0, 0], "background": [1, 2, 3], "panel": [1, 2, 3], "text": [1, 2, 3], "dark": true}})"},
      {"settings.json",
       R"({"theme": {"accent": [1, 2], "background": [1, 2, 3], "panel": [1, 2, 3], "text": [1, 2, 3], "dark": true}})"},
      {"settings.json",
       R"({"theme": {"accent": [1, 2, 3], "background": [1, 2, 3], "panel": [1, 2, 3], "text": [1, 2, 3]}})"},
      {"settings.json", R"({"curseforge_api_key": 5})"},
      {"settings.json", R"({"curseforge_api_key": {"plain": "x"}})"},
      {"settings.json", R"({"language": "de", "last_profile": 7})"},
      {"settings.json",
       "[\"de\", {}, true, 1, 2, \"\", \"\", \"Vulkan\", false, 1, 2, false, false, \"\", \"\", true, null, 1]"},
      {"profiles.json", R"({"id": "a"})"},
      {"profiles.json", R"([{"id": "a", "loader": "fabric"}])"},
      {"profiles.json", R"([{"id": "a"}, {"id": "b", "ram_override_mb": 2048.5}])"},
      {"profiles.json", R"([{"id": "a", "name": "x", "name": "y"}])"},
      {"profiles.json", R"([{"id": "a", "tamsor": "yes"}])"},
      {"account.json", R"({"name": "n", "uuid": "u", "access_token": "a", "refresh_token": "r", "expires_at": 1})"},
      {"account.json",
       R"({"name": "n", "uuid": "u", "access_token": "a", "refresh_token": "r", "xuid": "x", "expires_at": 1700000000.5})"},
      {"account.json",
       R"({"name": "n", "uuid": "u", "access_token": "a", "refresh_token": "r", "xuid": "x", "expires_at": 1, "live": "true"})"},
      {"account.json",
       R"({"name": "n", "uuid": "u", "access_token": null, "refresh_token": "r", "xuid": "x", "expires_at": 1})"},
  };
  // Each case gets a fresh home, so exactly one set-aside file is expected.
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.text);
    test::ConfigHome home;
    test::write_text(home.file(c.file), c.text);
    const std::string name = c.file;
    if (name == "settings.json") {
      EXPECT_EQ(load_settings("en"), kDefaults);
    }
    if (name == "profiles.json") {
      auto profiles = load_profiles();
      ASSERT_EQ(profiles.size(), 2u);
      EXPECT_EQ(profiles[0].name, "Latest (26.3)");
    }
    if (name == "account.json") {
      EXPECT_FALSE(load_account().has_value());
    }
    // The file was moved aside, not copied: the original name is gone and one set-aside file
    // exists.
    EXPECT_FALSE(std::filesystem::exists(home.file(c.file)));
    EXPECT_EQ(home.set_aside_count(c.file), 1);
  }
}

TEST(RecordFiles, lenient_forms_are_read) {
  struct Case {
    const char *name;
    std::string text;
    Settings expected;
  };
  // Copies the defaults and applies one change, so each expected value differs from the defaults
  // only there.
  auto with = [](auto change) {
    Settings s = kDefaults;
    change(s);
    return s;
  };
  // Keys are case-sensitive, so differently cased keys are unknown and skipped. A repeated unknown
  // key is allowed, unlike a repeated known one. 4294967295 is the largest accepted u32, one past
  // 4294967296 being rejected above. An array fills fields by position, leaving later fields at
  // their defaults.
  const Case cases[] = {
      {"empty object", "{}", kDefaults},
      {"trailing whitespace", "{\"width\": 800}  \r\n\t ", with([](Settings &s) { s.width = 800; })},
      {"other case is an unknown key", R"({"Language": "de", "Width": 1})", kDefaults},
      {"unknown nested values are skipped", R"({"extra": {"a": [1, {"b": null}]}, "more": [[]], "height": 600})",
       with([](Settings &s) { s.height = 600; })},
      {"repeated unknown key is skipped", R"({"extra": 1, "extra": 2})", kDefaults},
      {"enumeration as an object", R"({"graphics": {"OpenGl": null}})",
       with([](Settings &s) { s.graphics = GraphicsApi::OpenGl; })},
      {"enumeration by name", R"({"graphics": "GameDefault"})",
       with([](Settings &s) { s.graphics = GraphicsApi::GameDefault; })},
      {"last profile null", R"({"last_profile": null})", kDefaults},
      {"last profile set", R"({"last_profile": "abc"})", with([](Settings &s) { s.last_profile = "abc"; })},
      {"largest u32", R"({"max_ram_mb": 4294967295})", with([](Settings &s) { s.max_ram_mb = 4294967295u; })},
      {"record as an array of values", R"(["de", [[1, 2, 3], [4, 5, 6], [7, 8, 9], [10, 11, 12], false], false, 512])",
       with([](Settings &s) {
         s.language = "de";
         s.theme = Theme{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, false};
         s.show_ads = false;
         s.min_ram_mb = 512;
       })},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    test::ConfigHome home;
    test::write_text(home.file("settings.json"), c.text);
    EXPECT_EQ(load_settings("en"), c.expected);
    // A lenient form is not an invalid one, so nothing is set aside.
    EXPECT_EQ(home.set_aside_count("settings.json"), 0);
  }
}

// The sign-in replies are read by the same machinery and show these texts.
TEST(RecordReader, errors_name_the_field_and_the_kinds) {
  struct Pair {
    std::string key;
    std::uint64_t count = 0;
    std::vector<std::string> tags;
  };
  // key and count are required; tags may be missing and then keeps the value from the Pair{}
  // passed to read_record. Three fields mean the array form needs exactly three elements.
  constexpr auto spec = record_spec<Pair>("Pair", field("key", &Pair::key, Text{}, Presence::Required),
                                          field("count", &Pair::count, U64{}, Presence::Required),
                                          field("tags", &Pair::tags, List<Text>{}));
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {R"({"count": 1})", "missing field `key`"},
      {R"({"key": "a", "key": "b", "count": 1})", "duplicate field `key`"},
      {R"({"key": "a", "count": 5.0})", "invalid type: floating point `5.0`, expected u64"},
      {R"({"key": "a", "count": -1})", "invalid value: integer `-1`, expected u64"},
      {R"({"key": 3, "count": 1})", "invalid type: integer `3`, expected a string"},
      {R"({"key": "a", "count": 1, "tags": ["x", false]})", "invalid type: boolean `false`, expected a string"},
      {R"("text")", "invalid type: string \"text\", expected struct Pair"},
      {R"(["a", 1, [], 4])", "invalid length 4, expected struct Pair with 3 elements"},
  };
  for (const auto &c : cases) {
    // The repeated-key case depends on parsing with DuplicateKeys::Mark, which lets read_record
    // report the repeat.
    auto json = parse_json(c.text, DuplicateKeys::Mark);
    ASSERT_TRUE(json.has_value()) << c.text;
    auto read = read_record(*json, spec, Pair{});
    ASSERT_FALSE(read.has_value()) << c.text;
    EXPECT_EQ(read.error().to_string(), c.error) << c.text;
  }
  // The text is parsed without Mark. The full u64 range is accepted, key order in the text does
  // not matter and the differently cased "Key" is ignored as unknown.
  auto ok = read_record(*parse_json(R"({"count": 18446744073709551615, "key": "k", "Key": 1})"), spec, Pair{});
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->count, 18446744073709551615ull);
  EXPECT_EQ(ok->key, "k");
  EXPECT_TRUE(ok->tags.empty());
}

TEST(RecordFiles, non_ascii_text_is_written_as_utf8_and_reads_back) {
  test::ConfigHome home;
  Profile p = Profile::create();
  p.icon = "\xF0\x9F\x8E\xAE";
  // The tab, quotes and backslash must be escaped, while the slash stays unescaped.
  p.name = "Tab\there \"quoted\" \\ /";
  save_profiles({p});
  std::string text = test::read_text(home.file("profiles.json"));
  EXPECT_NE(text.find("\"icon\": \"\xF0\x9F\x8E\xAE\""), std::string::npos);
  EXPECT_NE(text.find(R"("name": "Tab\there \"quoted\" \\ /")"), std::string::npos);
  EXPECT_EQ(load_profiles(), std::vector<Profile>{p});
}

TEST(RecordFiles, a_second_invalid_file_gets_its_own_name) {
  test::ConfigHome home;
  for (int i = 0; i < 2; ++i) {
    // Each load sets its invalid file aside, and the second one must not overwrite the first.
    test::write_text(home.file("profiles.json"), "not json " + std::to_string(i));
    load_profiles();
  }
  EXPECT_EQ(home.set_aside_count("profiles.json"), 2);
}

TEST(RecordFiles, invalid_file_survives_the_next_save) {
  test::ConfigHome home;
  // The unknown loader name "quilt" makes the whole list invalid.
  const std::string user_list = R"([{"id": "keep", "loader": "quilt"}])";
  test::write_text(home.file("profiles.json"), user_list);
  auto profiles = load_profiles();
  // Saving the defaults writes a fresh profiles.json, while the set-aside copy still holds the
  // user's text.
  save_profiles(profiles);

  std::filesystem::path aside;
  for (const auto &entry : std::filesystem::directory_iterator(home.path()))
    if (entry.path().filename().string().starts_with("profiles.json.invalid-")) aside = entry.path();
  ASSERT_FALSE(aside.empty());
  EXPECT_EQ(test::read_text(aside), user_list);
  EXPECT_EQ(load_profiles(), profiles);
}

TEST(RecordFiles, unreadable_file_is_absent_and_left_alone) {
  test::ConfigHome home;
  std::filesystem::create_directory(home.file("settings.json")); // a folder cannot be read as a file
  // An unreadable file counts as absent: defaults for the requested language, and the folder stays
  // in place.
  EXPECT_EQ(load_settings("de"), Settings::defaults("de"));
  EXPECT_TRUE(std::filesystem::is_directory(home.file("settings.json")));
  EXPECT_EQ(home.set_aside_count("settings.json"), 0);
}

// Nesting and size limits make a record invalid like any other fault, without
// reading (or recursing into) more than the limit.
TEST(RecordFiles, records_past_the_nesting_or_size_limit_are_set_aside) {
  auto nested = [](std::size_t depth) {
    // A profile list whose only profile carries the nesting in a field of its own.
    return R"([{"id": "a", "deep": )" + std::string(depth - 2, '[') + std::string(depth - 2, ']') + "}]";
  };
  struct Case {
    std::string name;
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"at the nesting limit", nested(kMaxJsonDepth), true},
      {"one past the nesting limit", nested(kMaxJsonDepth + 1), false},
      {"nested 100000 levels", nested(100'000), false},
      {"one byte past the size limit", "[" + std::string(kMaxRecordBytes - 1, ' ') + "]", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    test::ConfigHome home;
    test::write_text(home.file("profiles.json"), c.text);
    auto profiles = load_profiles();
    if (c.valid) {
      ASSERT_EQ(profiles.size(), 1u);
      EXPECT_EQ(profiles[0].id, "a");
      EXPECT_EQ(home.set_aside_count("profiles.json"), 0);
    } else {
      EXPECT_EQ(profiles.size(), 2u); // the defaults
      EXPECT_EQ(home.set_aside_count("profiles.json"), 1);
    }
  }
}

TEST(RecordFiles, stale_temporaries_are_removed_and_live_ones_kept) {
  test::ConfigHome home;
  // A process id that no process holds: the highest one the system hands out.
  int free_pid = 4194304;
  while (platform::process_start_time(free_pid)) --free_pid;
  struct Case {
    std::string name;
    bool removed;
  };
  // This process's own id, and it is running, so its temporary must be kept.
  const std::string live = "." + std::string("settings.json.") + std::to_string(::getpid()) + ".1.0.tmp";
  // Only names of the form "." + record name + "." + id + ".<n>.<n>.tmp" with a numeric id whose
  // process is gone are removed; other suffixes, a missing leading dot or a non-numeric id are
  // left alone.
  const Case cases[] = {
      {".settings.json." + std::to_string(free_pid) + ".12.3.tmp", true},
      {".profiles.json." + std::to_string(free_pid) + ".1.0.tmp", true},
      {live, false},
      {".settings.json." + std::to_string(free_pid) + ".12.3.part", false}, // not a record's temporary
      {"settings.json." + std::to_string(free_pid) + ".12.3.tmp", false},   // not our pattern
      {".settings.json.x.12.3.tmp", false},
      {"notes.tmp", false},
  };
  for (const Case &c : cases) test::write_text(home.file(c.name), "{}");
  // One made by a process that has the id now but started after it was written:
  // the id was reused.
  const fs::path reused = home.file(".account.json." + std::to_string(::getpid()) + ".5.5.tmp");
  test::write_text(reused, "{}");
  // Backdating by thirty years puts the file before this process started, even though the id in
  // its name matches.
  fs::last_write_time(reused, fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 30));

  // Three are removed: the two with the free id and the reused one.
  EXPECT_EQ(remove_stale_temporaries(home.path()), 3u);
  for (const Case &c : cases) EXPECT_EQ(fs::exists(home.file(c.name)), !c.removed) << c.name;
  EXPECT_FALSE(fs::exists(reused));
}

} // namespace
} // namespace ke
