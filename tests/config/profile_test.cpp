/*
 * Tests for profile records. Profile::create gives a fresh random version-4 id and fixed default
 * values. save_profiles writes profiles.json in an exact layout, and load_profiles reads it back.
 * A missing or empty list gives two built-in profiles, missing keys take create()'s values, and
 * ids or picture names that are not plain file names are replaced. The tests also check
 * profile_image_path and the round trip of loader names.
 */
#include <gtest/gtest.h>

#include <set>

#include "config/config.hpp"
#include "home.hpp"

namespace ke {
namespace {

// An id here is 32 lowercase hex digits without hyphens, with version digit '4' at index 12 and
// one of 8, 9, a, b at index 16. In "3f2a9c0e5b7d4e1fa6c8b0d2e4f60718", index 12 is '4' and index
// 16 is 'a', so it passes.
bool is_v4_id(const std::string &id) {
  if (id.size() != 32) return false;
  for (char c : id)
    if (!std::isdigit(static_cast<unsigned char>(c)) && !(c >= 'a' && c <= 'f')) return false;
  return id[12] == '4' && std::string("89ab").find(id[16]) != std::string::npos;
}

TEST(Profiles, fresh_ids_are_random_version_4_uuids) {
  std::set<std::string> seen;
  // 200 draws that are all distinct show the ids are not reused or derived from a counter that
  // restarts.
  for (int i = 0; i < 200; ++i) {
    Profile p = Profile::create();
    EXPECT_TRUE(is_v4_id(p.id)) << p.id;
    seen.insert(p.id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(Profiles, new_profile_is_written_exactly_in_the_record_layout) {
  test::ConfigHome home;
  Profile p = Profile::create();
  // A fixed id makes the exact text comparison possible.
  p.id = "3f2a9c0e5b7d4e1fa6c8b0d2e4f60718";
  save_profiles({p});
  // The layout pins two-space indentation, key order, null for unset optionals and the icon
  // written as raw UTF-8.
  EXPECT_EQ(test::read_text(home.file("profiles.json")), R"([
  {
    "id": "3f2a9c0e5b7d4e1fa6c8b0d2e4f60718",
    "name": "New profile",
    "mc_version": "26.3",
    "loader": "Vanilla",
    "loader_version": "",
    "installed_version_id": null,
    "modpack": null,
    "ram_override_mb": null,
    "icon": "⛏",
    "image": null,
    "tamsor": false,
    "client_mods": false
  }
])");
  // An empty list is written as "[]" with no line break inside.
  save_profiles({});
  EXPECT_EQ(test::read_text(home.file("profiles.json")), "[]");
}

TEST(Profiles, missing_or_empty_list_gives_the_two_defaults) {
  // nullptr stands for no file at all; an empty list, with or without whitespace, is treated the
  // same way.
  for (const char *text : {static_cast<const char *>(nullptr), "[]", " [ ] \n"}) {
    test::ConfigHome home;
    if (text) test::write_text(home.file("profiles.json"), text);
    auto profiles = load_profiles();
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[0].name, "Latest (26.3)");
    EXPECT_EQ(profiles[0].mc_version, "26.3");
    EXPECT_EQ(profiles[1].name, "PvP 1.8.9");
    EXPECT_EQ(profiles[1].mc_version, "1.8.9");
    EXPECT_EQ(profiles[1].icon, "\u2694");
    for (const auto &p : profiles) EXPECT_EQ(p.loader, Loader::Vanilla);
    EXPECT_NE(profiles[0].id, profiles[1].id);
    // Loading the defaults neither creates the file nor rewrites existing text.
    EXPECT_EQ(std::filesystem::exists(home.file("profiles.json")), text != nullptr);
    if (text) {
      EXPECT_EQ(test::read_text(home.file("profiles.json")), text);
    }
  }
}

TEST(Profiles, missing_keys_take_a_fresh_profiles_values) {
  test::ConfigHome home;
  // The three entries have only an id and a name; no id but a loader given as an object with a
  // null payload; and a repeated id with an explicit null and an unknown nested key.
  test::write_text(home.file("profiles.json"), R"([
    {"id": "one", "name": "Only two keys"},
    {"name": "No id", "ram_override_mb": 2048, "loader": {"NeoForge": null}},
    {"id": "one", "name": "Same id", "ram_override_mb": null, "future": {"x": 1}}
  ])");
  auto first = load_profiles();
  ASSERT_EQ(first.size(), 3u);
  Profile expected = Profile::create();
  expected.id = "one";
  expected.name = "Only two keys";
  // Equal to a fresh profile with only id and name replaced, so every missing key took create()'s
  // value.
  EXPECT_EQ(first[0], expected);
  EXPECT_TRUE(is_v4_id(first[1].id));
  EXPECT_EQ(first[1].ram_override_mb, 2048u);
  EXPECT_EQ(first[1].loader, Loader::NeoForge);
  // A repeated id is kept as it is, and an explicit null leaves the optional empty.
  EXPECT_EQ(first[2].id, "one");
  EXPECT_FALSE(first[2].ram_override_mb.has_value());

  // Without a save the id-less entry gets another fresh id at every load.
  auto second = load_profiles();
  EXPECT_NE(second[1].id, first[1].id);
  // Once saved, the generated id is fixed, so the next load matches.
  save_profiles(second);
  EXPECT_EQ(load_profiles(), second);
}

// Ids and picture names become folder and file names below the data folder.
TEST(Profiles, ids_and_pictures_that_are_not_plain_names_are_replaced_on_load) {
  struct Case {
    std::string id;
    std::string image;
    bool id_kept;
    bool image_kept;
  };
  // Parent references, absolute paths, dot names, empty strings, backslashes and colons are all
  // rejected; only the plain id and file name are kept.
  const Case cases[] = {
      {"../../escape", "../secret.png", false, false},
      {"/etc", "/etc/passwd", false, false},
      {"..", "..", false, false},
      {".", "sub/pic.png", false, false},
      {"", "", false, false},
      {"a\\b", "c:d.png", false, false},
      {"plain-id", "pic.png", true, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id + " / " + c.image);
    test::ConfigHome home;
    // Writing through OrderedJson keeps the file valid, so only the id and image decide the
    // outcome.
    OrderedJson entry = {{"id", c.id}, {"image", c.image}, {"name", "x"}};
    test::write_text(home.file("profiles.json"), to_pretty(OrderedJson::array({entry})));
    auto profiles = load_profiles();
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0].name, "x");
    if (c.id_kept) {
      EXPECT_EQ(profiles[0].id, c.id);
    } else {
      EXPECT_TRUE(is_v4_id(profiles[0].id));
    }
    // A rejected image becomes empty while a rejected id gets a fresh one; the entry itself still
    // loads with its name.
    EXPECT_EQ(profiles[0].image.has_value(), c.image_kept);
  }
}

TEST(Profiles, save_and_load_keep_every_field_and_the_order) {
  test::ConfigHome home;
  Profile full = Profile::create();
  full.name = "Modded";
  full.mc_version = "1.20.1";
  full.loader = Loader::Forge;
  full.loader_version = "47.2.0";
  full.installed_version_id = "1.20.1-forge-47.2.0";
  full.modpack = "modrinth:abc";
  full.ram_override_mb = 6144;
  full.image = "pic.png";
  full.tamsor = true;
  full.client_mods = true;
  Profile fabric = Profile::create();
  fabric.loader = Loader::Fabric;
  // The list order, not the ids, must survive the round trip.
  std::vector<Profile> list = {fabric, full, Profile::create()};
  save_profiles(list);
  EXPECT_EQ(load_profiles(), list);
}

TEST(Profiles, picture_path_only_for_an_existing_picture) {
  test::ConfigHome home;
  Profile p = Profile::create();
  // The call creates profile_images even when the profile has no picture.
  EXPECT_FALSE(profile_image_path(p).has_value());
  EXPECT_TRUE(std::filesystem::is_directory(home.file("profile_images")));
  p.image = "missing.png";
  EXPECT_FALSE(profile_image_path(p).has_value());
  test::write_text(home.file("profile_images") / "there.png", "png");
  p.image = "there.png";
  EXPECT_EQ(profile_image_path(p), home.file("profile_images") / "there.png");
  // A "../" name that reaches an existing file outside profile_images still gives no path.
  p.image = "../settings.json";
  test::write_text(home.file("settings.json"), "{}");
  EXPECT_FALSE(profile_image_path(p).has_value());
}

TEST(Profiles, loader_names) {
  for (auto l : {Loader::Vanilla, Loader::Forge, Loader::Fabric, Loader::NeoForge})
    EXPECT_EQ(loader_from_name(loader_name(l)), l);
  EXPECT_EQ(loader_name(Loader::NeoForge), "NeoForge");
  // Names are matched case-sensitively, so lowercase "fabric" is unknown.
  EXPECT_FALSE(loader_from_name("fabric").has_value());
}

} // namespace
} // namespace ke
