/*
 * Tests the Tamsor companion mod: its bundled Fabric archives and their manifests, which profiles
 * can use client mods, deploying and removing the companion jar in a profile's mods folder,
 * removing the client mods it replaces, migrating older companion profiles, and writing its theme
 * file. The filesystem tests run under a TempHome, so folders from profile_mods_dir and
 * profile_game_dir land in a temporary home.
 */
#include <gtest/gtest.h>

#include <zip.h>

#include "config/paths.hpp"
#include "core/json.hpp"
#include "game/launch/companion.hpp"
#include "support/temp_dir.hpp"

namespace ke::test {
namespace {

namespace fs = std::filesystem;

// Builds a new Fabric profile with client mods enabled for the given game version.
Profile fabric_profile(std::string version) {
  Profile p = Profile::create();
  p.mc_version = std::move(version);
  p.loader = Loader::Fabric;
  p.client_mods = true;
  return p;
}

fs::path mods(const Profile &p) { return profile_mods_dir(p.id); }

// Sorts the names so comparisons do not depend on directory order.
std::vector<std::string> mod_names(const Profile &p) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(mods(p))) names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

// The fabric.mod.json inside an archive, read with libzip from memory.
Json archive_manifest(std::string_view bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // With a flag of 0, libzip does not free the buffer, so the bytes must outlive the archive,
  // which is discarded before this function returns.
  zip_source_t *source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t *archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  if (!archive) {
    // zip_open_from_source takes ownership of the source only on success, so on failure the source
    // is freed here.
    if (source) zip_source_free(source);
    return nullptr;
  }
  std::string text;
  // If the manifest is missing, text stays empty, parse_json refuses it, and the function returns
  // null.
  if (zip_file_t *file = zip_fopen(archive, "fabric.mod.json", 0)) {
    char buffer[4096];
    for (zip_int64_t n; (n = zip_fread(file, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    zip_fclose(file);
  }
  // zip_discard closes the archive without writing anything back.
  zip_discard(archive);
  auto json = parse_json(text);
  return json ? *json : Json(nullptr);
}

TEST(Companion, archives_are_fabric_mods_for_their_game_versions) {
  // Index 0 is the 26.3 archive and index 1 the 26.4 archive, and the deployment test relies on
  // this order.
  ASSERT_EQ(companion_archives().size(), 2u);
  EXPECT_EQ(companion_versions_text(), "26.3, 26.4");
  for (const auto &archive : companion_archives()) {
    const Json manifest = archive_manifest(archive.bytes);
    ASSERT_TRUE(manifest.is_object()) << archive.game_version;
    EXPECT_EQ(manifest["id"], "tamsor");
    EXPECT_EQ(manifest["version"], "1.0.0");
    EXPECT_EQ(manifest["depends"]["fabricloader"], ">=0.18.0");
    // Each manifest depends on its own game version through a tilde range.
    EXPECT_EQ(manifest["depends"]["minecraft"], "~" + std::string(archive.game_version));
  }
  EXPECT_NE(companion_archives()[0].bytes, companion_archives()[1].bytes);
}

TEST(Companion, support_rules_and_the_companion_profile) {
  struct Case {
    std::string version;
    Loader loader;
    bool supported;
  };
  const Case cases[] = {{"26.3", Loader::Fabric, true},
                        {"26.4", Loader::Fabric, true},
                        {"26.3.1", Loader::Fabric, false},
                        {"26.3", Loader::Forge, false},
                        {"26.4", Loader::Vanilla, false}};
  // Support needs Fabric and an exact archive version, so a patch release such as 26.3.1 is not
  // covered.
  for (const auto &c : cases) EXPECT_EQ(client_mods_supported(c.version, c.loader), c.supported) << c.version;
  EXPECT_TRUE(is_known_client_mod("sodium"));
  // Known client mod ids are matched case-sensitively.
  EXPECT_FALSE(is_known_client_mod("Sodium"));

  const Profile p = new_companion_profile();
  EXPECT_EQ(p.name, "Fabric + Tamsor");
  EXPECT_EQ(p.mc_version, "26.3");
  EXPECT_EQ(p.loader, Loader::Fabric);
  EXPECT_EQ(p.icon, "\u26A1");
  EXPECT_TRUE(p.tamsor && p.client_mods);
  // A new profile gets a 32-character id.
  EXPECT_EQ(p.id.size(), 32u);
}

TEST(Companion, old_archives_go_and_a_disabled_current_one_stops_deployment) {
  TempHome home;
  Profile p = fabric_profile("26.3");
  write_text(mods(p) / "tamsor-0.9.jar", "old");
  write_text(mods(p) / "tamsor-1.0.0.jar.disabled", "mine");
  // The older tamsor-0.9.jar is removed. Because the user disabled the current version, no enabled
  // copy is written, and the disabled file keeps its content.
  ASSERT_TRUE(deploy_companion_jar(p));
  EXPECT_EQ(mod_names(p), std::vector<std::string>{"tamsor-1.0.0.jar.disabled"});
  EXPECT_EQ(read_text(mods(p) / "tamsor-1.0.0.jar.disabled"), "mine");
}

TEST(Companion, deployment_writes_the_archive_of_the_profiles_version) {
  TempHome home;
  Profile p = fabric_profile("26.4");
  ASSERT_TRUE(deploy_companion_jar(p));
  // Changing the version overwrites the jar with the other archive.
  EXPECT_EQ(read_text(mods(p) / "tamsor-1.0.0.jar"), std::string(companion_archives()[1].bytes));
  p.mc_version = "26.3";
  ASSERT_TRUE(deploy_companion_jar(p));
  EXPECT_EQ(read_text(mods(p) / "tamsor-1.0.0.jar"), std::string(companion_archives()[0].bytes));

  p.mc_version = "26.3.1"; // no archive: the jar stays, nothing new is written
  ASSERT_TRUE(deploy_companion_jar(p));
  remove_companion_jars(p);
  write_text(mods(p) / "Tamsor-2.jar.disabled", "x");
  write_text(mods(p) / "sodium.jar", "x");
  // Companion files are matched regardless of case and of a .disabled suffix, and other mods stay.
  remove_companion_jars(p);
  EXPECT_EQ(mod_names(p), std::vector<std::string>{"sodium.jar"});
}

TEST(Companion, sync_removes_the_client_mods_it_replaces_and_logs_each) {
  TempHome home;
  Profile p = fabric_profile("26.3");
  p.tamsor = true;
  for (const char *name : {"sodium-0.6.jar", "sodium-0.6.jar.disabled", "Sodium-0.6.jar", "mc.jar",
                           "cloth-config-11.jar", "Cloth-Config-2.jar.disabled", "other.jar"})
    write_text(mods(p) / name, "x");
  write_text(companion_settings_path(p),
             R"({"sodium": "sodium-0.6.jar", "moreculling": "mc.jar", "mine": "other.jar"})");
  std::vector<std::string> log;
  ASSERT_TRUE(sync_companion_mod(p, [&](std::string line) { log.push_back(std::move(line)); }));
  // Five files go: the listed sodium and moreculling files, sodium's disabled copy, and both
  // cloth-config files whatever their case. The capitalised Sodium-0.6.jar, which is not the
  // listed name, stays, as does the file listed under the id mine, and the companion jar is
  // deployed.
  EXPECT_EQ(mod_names(p), (std::vector<std::string>{"Sodium-0.6.jar", "other.jar", "tamsor-1.0.0.jar"}));
  EXPECT_EQ(log.size(), 5u);
  EXPECT_NE(std::ranges::find(log, "[launcher] removed sodium-0.6.jar (Tamsor is standalone now)"), log.end());
  EXPECT_NE(std::ranges::find(log, "[launcher] removed mc.jar (Tamsor is standalone now)"), log.end());
  // The settings list is deleted once it has been applied.
  EXPECT_FALSE(fs::exists(companion_settings_path(p)));
}

TEST(Companion, sync_leaves_mods_alone_when_the_list_is_not_an_object_of_strings) {
  TempHome home;
  Profile p = fabric_profile("26.3");
  write_text(mods(p) / "sodium-0.6.jar", "x");
  write_text(companion_settings_path(p), R"({"sodium": 5})");
  // One value that is not a string makes the whole list unusable, so no mod is removed and the
  // file stays.
  ASSERT_TRUE(sync_companion_mod(p, {}));
  EXPECT_TRUE(fs::exists(mods(p) / "sodium-0.6.jar"));
  EXPECT_TRUE(fs::exists(companion_settings_path(p)));
}

TEST(Companion, older_companion_profiles_move_to_the_first_archive_version) {
  TempHome home;
  Profile p = fabric_profile("1.21.4");
  p.tamsor = true;
  p.loader_version = "0.16.0";
  p.installed_version_id = "fabric-loader-0.16.0-1.21.4";
  for (const char *name : {"vulkanmod-0.5.jar", "listed.jar.disabled", "keep.jar"}) write_text(mods(p) / name, "x");
  write_text(companion_settings_path(p), R"({"anything": "listed.jar"})");
  // Migration moves the profile to 26.3 and clears the loader version and installed id. It removes
  // vulkanmod, the listed file's disabled copy and the settings list, but keeps other mods.
  migrate_companion_profile(p);
  EXPECT_EQ(p.mc_version, "26.3");
  EXPECT_EQ(p.loader_version, "");
  EXPECT_FALSE(p.installed_version_id);
  EXPECT_EQ(mod_names(p), std::vector<std::string>{"keep.jar"});
  EXPECT_FALSE(fs::exists(companion_settings_path(p)));

  Profile current = fabric_profile("26.4");
  current.loader_version = "0.18.1";
  // A profile already on an archive version keeps its game and loader versions.
  migrate_companion_profile(current);
  EXPECT_EQ(current.mc_version, "26.4");
  EXPECT_EQ(current.loader_version, "0.18.1");
}

TEST(Companion, theme_file_is_replaced_with_the_launchers_theme) {
  TempHome home;
  Profile p = fabric_profile("26.3");
  const fs::path file = profile_game_dir(p.id) / "config" / "tamsor-theme.json";
  write_text(file, "edited by hand");
  // The hand-edited file is overwritten with the default Theme's colours, written as pretty JSON
  // with keys in alphabetical order.
  write_companion_theme(p, Theme{});
  EXPECT_EQ(read_text(file), "{\n  \"accent\": \"#7C5CFF\",\n  \"background\": \"#0E0E13\",\n  \"dark\": true,\n"
                             "  \"panel\": \"#181820\",\n  \"text\": \"#ECECF2\"\n}");
}

} // namespace
} // namespace ke::test
