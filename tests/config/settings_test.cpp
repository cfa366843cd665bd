/*
 * Checks that Settings survive a save and a load through the settings.json of the test::ConfigHome
 * each test makes. The tests cover the exact layout written for defaults, the defaults given for a
 * missing file, round trips, and a compact to_json that changes with every field. They also cover
 * the swap of the earlier default theme, the protected catalogue key, and the graphics API names.
 * save_settings writes the file that load_settings reads. The language passed to load_settings
 * matters only when no file exists: changed_everywhere's "de" loads back through
 * load_settings("en").
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "config/config.hpp"
#include "home.hpp"

namespace ke {
namespace {

// The exact text saved for Settings::defaults("en"). It uses two-space indents, keys in field
// order, and one colour number per line. An empty curseforge_api_key stays a plain empty string,
// unlike a non-empty key (see plain_catalogue_key_is_read_and_saved_protected), and last_profile
// without a value is null.
const char *const kDefaultFile = R"({
  "language": "en",
  "theme": {
    "accent": [
      124,
      92,
      255
    ],
    "background": [
      14,
      14,
      19
    ],
    "panel": [
      24,
      24,
      32
    ],
    "text": [
      236,
      236,
      242
    ],
    "dark": true
  },
  "show_ads": true,
  "min_ram_mb": 1024,
  "max_ram_mb": 4096,
  "java_args": "-XX:+UseG1GC -XX:+UnlockExperimentalVMOptions -XX:G1NewSizePercent=20 -XX:MaxGCPauseMillis=50",
  "java_path_override": "",
  "graphics": "Vulkan",
  "vulkanmod_for_old_versions": false,
  "width": 1280,
  "height": 720,
  "fullscreen": false,
  "close_on_launch": false,
  "msa_client_id": "",
  "curseforge_api_key": "",
  "enable_native_mods": true,
  "last_profile": null
})";

// Gives only the permission bits. st starts zeroed, so a failed stat reports mode 0.
unsigned mode_of(const std::filesystem::path &path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

// Settings in which every field differs from Settings::defaults("en"). The compact_text test
// restores one field at a time and expects the text to change each time.
Settings changed_everywhere() {
  // Starting from "de" makes the language differ from "en" as well.
  Settings s = Settings::defaults("de");
  s.theme = Theme{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, false};
  s.show_ads = false;
  s.min_ram_mb = 512;
  s.max_ram_mb = 8192;
  s.java_args = "-Xss2m";
  s.java_path_override = "/opt/java/bin/java";
  s.graphics = GraphicsApi::OpenGl;
  s.vulkanmod_for_old_versions = true;
  s.width = 1920;
  s.height = 1080;
  s.fullscreen = true;
  s.close_on_launch = true;
  s.msa_client_id = "client";
  s.curseforge_api_key = "key-\xE2\x9C\x93";
  s.enable_native_mods = false;
  s.last_profile = "abc";
  return s;
}

// Compares the whole file, so any change in key order, indentation or number layout fails this
// test.
TEST(Settings, defaults_are_written_exactly_in_the_record_layout) {
  test::ConfigHome home;
  save_settings(Settings::defaults("en"));
  EXPECT_EQ(test::read_text(home.file("settings.json")), kDefaultFile);
}

TEST(Settings, missing_file_gives_defaults_and_writes_nothing) {
  test::ConfigHome home;
  // With no file, load_settings builds defaults for the language it is given and does not create
  // the file.
  EXPECT_EQ(load_settings("de"), Settings::defaults("de"));
  EXPECT_FALSE(std::filesystem::exists(home.file("settings.json")));
}

TEST(Settings, save_and_load_give_equal_settings) {
  test::ConfigHome home;
  // Both saves go to the same home, so the second save replaces the first file before it is
  // loaded.
  for (const Settings &s : {Settings::defaults("en"), changed_everywhere()}) {
    save_settings(s);
    EXPECT_EQ(load_settings("en"), s);
  }
}

// to_json is a single line with the same key order as the file. Equal settings must give equal
// text.
TEST(Settings, compact_text_is_stable_and_follows_every_field) {
  const Settings base = changed_everywhere();
  EXPECT_EQ(base.to_json(), changed_everywhere().to_json());
  EXPECT_EQ(
      Settings::defaults("en").to_json(),
      R"({"language":"en","theme":{"accent":[124,92,255],"background":[14,14,19],"panel":[24,24,32],)"
      R"("text":[236,236,242],"dark":true},"show_ads":true,"min_ram_mb":1024,"max_ram_mb":4096,)"
      R"("java_args":"-XX:+UseG1GC -XX:+UnlockExperimentalVMOptions -XX:G1NewSizePercent=20 -XX:MaxGCPauseMillis=50",)"
      R"("java_path_override":"","graphics":"Vulkan","vulkanmod_for_old_versions":false,"width":1280,)"
      R"("height":720,"fullscreen":false,"close_on_launch":false,"msa_client_id":"","curseforge_api_key":"",)"
      R"("enable_native_mods":true,"last_profile":null})");

  // Each lambda sets exactly one field to a value other than base's, in field order. The index
  // printed on failure names the field whose change was lost.
  const std::vector<void (*)(Settings &)> changes = {
      [](Settings &s) { s.language = "en"; },
      [](Settings &s) { s.theme.text[2] = 0; },
      [](Settings &s) { s.theme.dark = true; },
      [](Settings &s) { s.show_ads = true; },
      [](Settings &s) { s.min_ram_mb = 513; },
      [](Settings &s) { s.max_ram_mb = 1; },
      [](Settings &s) { s.java_args = ""; },
      [](Settings &s) { s.java_path_override = "java"; },
      [](Settings &s) { s.graphics = GraphicsApi::GameDefault; },
      [](Settings &s) { s.vulkanmod_for_old_versions = false; },
      [](Settings &s) { s.width = 1; },
      [](Settings &s) { s.height = 1; },
      [](Settings &s) { s.fullscreen = false; },
      [](Settings &s) { s.close_on_launch = false; },
      [](Settings &s) { s.msa_client_id = "other"; },
      [](Settings &s) { s.curseforge_api_key = "other"; },
      [](Settings &s) { s.enable_native_mods = true; },
      [](Settings &s) { s.last_profile.reset(); },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    Settings s = base;
    changes[i](s);
    EXPECT_NE(s.to_json(), base.to_json()) << "change " << i;
  }
  // The key stands there as plain text, so equal settings always compare equal.
  EXPECT_NE(base.to_json().find("\"curseforge_api_key\":\"key-\xE2\x9C\x93\""), std::string::npos);
}

// Only a stored theme equal to Theme::earlier_default in every colour and in dark loads as the
// current Theme{}. Any other stored theme, such as a light one or one with a single colour
// changed, loads as stored.
TEST(Settings, earlier_default_theme_is_migrated_once) {
  const Theme earlier = Theme::earlier_default();
  Theme light = earlier;
  light.dark = false;
  Theme one_off = earlier;
  one_off.panel[0] = 35;
  struct Case {
    const char *name;
    Theme stored;
    Theme loaded;
  };
  const Case cases[] = {
      {"earlier dark defaults", earlier, Theme{}},
      {"earlier colours, light", light, light},
      {"one colour different", one_off, one_off},
      {"current defaults", Theme{}, Theme{}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    test::ConfigHome home;
    Settings s = Settings::defaults("en");
    s.theme = c.stored;
    // A non-default width shows that the theme swap leaves the other fields as saved.
    s.width = 999;
    save_settings(s);
    const std::string before = test::read_text(home.file("settings.json"));
    Settings loaded = load_settings("en");
    EXPECT_EQ(loaded.theme, c.loaded);
    EXPECT_EQ(loaded.width, 999u);
    EXPECT_EQ(test::read_text(home.file("settings.json")), before); // loading writes nothing
  }
}

// A key stored as a plain string is accepted on load. The next save writes it as an object with a
// "protected" string, never as plain text, and sets the file's mode to 0600. Loading that file
// gives back the same key.
TEST(Settings, plain_catalogue_key_is_read_and_saved_protected) {
  test::ConfigHome home;
  test::write_text(home.file("settings.json"), R"({"curseforge_api_key": "plain-key", "width": 1000})");
  Settings s = load_settings("en");
  EXPECT_EQ(s.curseforge_api_key, "plain-key");

  save_settings(s);
  const std::string text = test::read_text(home.file("settings.json"));
  EXPECT_EQ(text.find("plain-key"), std::string::npos);
  EXPECT_NE(text.find("\"curseforge_api_key\": {\n    \"protected\": \""), std::string::npos);
  EXPECT_EQ(mode_of(home.file("settings.json")), 0600u);
  EXPECT_EQ(load_settings("en"), s);
}

// With XDG_CONFIG_HOME pointing elsewhere, the protected key cannot be read back and loads as
// empty, while every other field loads as saved. set_aside_count of 0 shows that the unreadable
// key does not get the file set aside.
TEST(Settings, key_protected_by_another_user_reads_empty_and_keeps_the_rest) {
  test::ConfigHome home;
  Settings s = changed_everywhere();
  save_settings(s);
  {
    // Another user: the same file, but a configuration folder with another key.
    test::TempDir other;
    test::ScopedEnv config("XDG_CONFIG_HOME", other.path().string());
    Settings loaded = load_settings("en");
    EXPECT_EQ(loaded.curseforge_api_key, "");
    loaded.curseforge_api_key = s.curseforge_api_key;
    EXPECT_EQ(loaded, s);
  }
  EXPECT_EQ(home.set_aside_count("settings.json"), 0);
}

// A theme without "dark" makes the whole load fall back to defaults, so even the stored width of 1
// is dropped.
TEST(Settings, theme_without_dark_discards_the_whole_file) {
  test::ConfigHome home;
  test::write_text(
      home.file("settings.json"),
      R"({"width": 1, "theme": {"accent": [1, 2, 3], "background": [1, 2, 3], "panel": [1, 2, 3], "text": [1, 2, 3]}})");
  EXPECT_EQ(load_settings("en"), Settings::defaults("en"));
}

TEST(Settings, graphics_names) {
  // Every API's name maps back to the same API.
  for (auto api : {GraphicsApi::Vulkan, GraphicsApi::OpenGl, GraphicsApi::GameDefault})
    EXPECT_EQ(graphics_api_from_name(graphics_api_name(api)), api);
  EXPECT_EQ(graphics_api_name(GraphicsApi::OpenGl), "OpenGl");
  // Names match case-sensitively, so "OpenGL" is not the name of OpenGl.
  EXPECT_FALSE(graphics_api_from_name("OpenGL").has_value());
}

} // namespace
} // namespace ke
