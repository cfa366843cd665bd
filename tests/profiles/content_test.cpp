/*
 * Exercises the profile content helpers on real files inside a temporary home. Each test writes
 * mods, packs, worlds or links under the fixture profile's game folder. It then checks listing,
 * sorting, enabled state, renaming on toggle, folder choice per content kind, directory walking
 * and deletion. The game folder is derived from the shared id through profile_game_dir.
 */
#include "profiles/content.hpp"

#include <gtest/gtest.h>

#include "config/paths.hpp"
#include "support/temp_dir.hpp"

namespace ke::test {
namespace {

namespace fs = std::filesystem;

struct ContentTest : ::testing::Test {
  TempHome home;
  Profile profile = [] {
    Profile p;
    p.id = "0123456789abcdef0123456789abcdef";
    p.loader = Loader::Fabric;
    return p;
  }();
  fs::path game() { return profile_game_dir(profile.id); }
};

// Turns a listing into comparable strings: the file name, with " (off)" appended for disabled
// entries. One vector then checks both order and state.
std::vector<std::string> names(const std::vector<ContentFile> &files) {
  std::vector<std::string> out;
  for (const auto &f : files) out.push_back(f.file_name + (f.enabled ? "" : " (off)"));
  return out;
}

// Only names ending in ".jar" or ".jar.disabled" count, and the match is case-sensitive. "D.JAR",
// "c.txt" and the doubly disabled name are left out, while a bare ".jar" is kept. Sorting ignores
// case, so "Zeta.jar" comes before "zz.jar" and "B.jar.disabled" after "a.jar".
TEST_F(ContentTest, ModsAreJarsAndDisabledJarsSortedIgnoringCase) {
  for (const char *name : {"a.jar", "B.jar.disabled", "c.txt", "D.JAR", "zz.jar", "Zeta.jar", ".jar", ".jar.disabled",
                           "x.jar.disabled.disabled"})
    write_text(game() / "mods" / name, "x");
  EXPECT_EQ(
      names(list_profile_mods(profile)),
      (std::vector<std::string>{".jar", ".jar.disabled (off)", "a.jar", "B.jar.disabled (off)", "Zeta.jar", "zz.jar"}));
}

// Unlike the mod list, a plain content listing keeps every entry, folders included, and marks the
// ".disabled" ones as off.
TEST_F(ContentTest, ContentListsEveryEntryWithItsState) {
  fs::path packs = game() / "resourcepacks";
  fs::create_directories(packs / "Folder pack");
  write_text(packs / "b.zip.disabled", "x");
  write_text(packs / "\xC3\x89t\xC3\xA9.zip", "x"); // "Été.zip" sorts by its lower case
  write_text(packs / "f.zip", "x");
  EXPECT_EQ(names(list_content_files(packs)),
            (std::vector<std::string>{"b.zip.disabled (off)", "f.zip", "Folder pack", "\xC3\x89t\xC3\xA9.zip"}));
  // A folder that does not exist gives an empty list rather than an error.
  EXPECT_TRUE(list_content_files(game() / "missing").empty());
}

// list_content_files does not filter, so the doubly suffixed file is listed. Toggling it yields
// "x.jar", so every trailing ".disabled" is dropped. Toggling again adds a single one.
TEST_F(ContentTest, TogglingRenamesBetweenEnabledAndDisabledNames) {
  write_text(game() / "mods" / "x.jar.disabled.disabled", "x");
  auto files = list_content_files(game() / "mods");
  ASSERT_EQ(files.size(), 1u);
  ASSERT_TRUE(toggle_mod_enabled(files[0]));
  EXPECT_TRUE(fs::exists(game() / "mods" / "x.jar"));
  auto again = list_profile_mods(profile);
  ASSERT_TRUE(toggle_mod_enabled(again[0]));
  EXPECT_TRUE(fs::exists(game() / "mods" / "x.jar.disabled"));
}

// With both names present, either toggle would overwrite the other file. Both must fail with an
// "already exists" error and leave both contents as written.
TEST_F(ContentTest, TogglingNeverReplacesAFileOfTheTargetName) {
  write_text(game() / "mods" / "a.jar", "enabled copy");
  write_text(game() / "mods" / "a.jar.disabled", "disabled copy");
  for (const ContentFile &file : list_profile_mods(profile)) {
    auto result = toggle_mod_enabled(file);
    ASSERT_FALSE(result) << file.file_name;
    EXPECT_NE(result.error().to_string().find("already exists"), std::string::npos);
  }
  EXPECT_EQ(read_text(game() / "mods" / "a.jar"), "enabled copy");
  EXPECT_EQ(read_text(game() / "mods" / "a.jar.disabled"), "disabled copy");
}

// A data pack folder needs a world name; no name and an empty name both fail. Other kinds ignore
// the world argument, and Modpack maps to the mods folder.
TEST_F(ContentTest, DataPacksNeedAWorld) {
  for (std::optional<std::string_view> world : {std::optional<std::string_view>{}, std::optional<std::string_view>{""}})
    EXPECT_FALSE(content_folder(profile, ContentKind::DataPack, world));
  EXPECT_EQ(*content_folder(profile, ContentKind::DataPack, "W"), game() / "saves" / "W" / "datapacks");
  EXPECT_EQ(*content_folder(profile, ContentKind::Shader, "W"), game() / "shaderpacks");
  EXPECT_EQ(*content_folder(profile, ContentKind::Modpack, std::nullopt), game() / "mods");
}

// Names that would step out of saves, nest folders or carry a drive-like prefix are all refused
// with the same message.
TEST_F(ContentTest, DataPackWorldsMustBePlainNames) {
  for (std::string_view world : {"..", ".", "a/b", "../../mods", "C:x"}) {
    auto folder = content_folder(profile, ContentKind::DataPack, world);
    ASSERT_FALSE(folder) << world;
    EXPECT_EQ(folder.error().to_string(), "invalid world name");
  }
}

// Each call advances the listing passed by reference. Entries are taken by an exact ".jar" suffix
// whatever their type, so the folder "folder.jar" counts but "b.JAR" and "c.jar.disabled" do not.
// The results are sorted because directory order is unspecified.
TEST_F(ContentTest, NextJarWalksTheListingToItsEnd) {
  for (const char *name : {"a.jar", ".jar", "b.JAR", "c.jar.disabled", "notes.txt"})
    write_text(game() / "mods" / name, "x");
  fs::create_directories(game() / "mods" / "folder.jar");
  fs::directory_iterator listing(game() / "mods");
  std::vector<std::string> found;
  while (auto name = next_jar_in_dir(listing)) found.push_back(*name);
  std::ranges::sort(found);
  EXPECT_EQ(found, (std::vector<std::string>{".jar", "a.jar", "folder.jar"}));
  // Once the listing is exhausted, further calls keep returning nullopt.
  EXPECT_EQ(next_jar_in_dir(listing), std::nullopt);
}

// Only folders count as worlds: the plain file and the link to a missing target are skipped. Byte
// order puts "Zoo" before "alpha". A missing saves folder gives an empty list.
TEST_F(ContentTest, WorldsAreFoldersSortedByBytes) {
  EXPECT_TRUE(list_worlds(profile).empty());
  fs::create_directories(game() / "saves" / "alpha");
  fs::create_directories(game() / "saves" / "Zoo");
  write_text(game() / "saves" / "file", "x");
  fs::create_directory_symlink(game() / "missing", game() / "saves" / "dangling");
  EXPECT_EQ(list_worlds(profile), (std::vector<std::string>{"Zoo", "alpha"}));
}

// The link points at a folder outside the packs, so deleting it must remove only the link. The
// check on precious shows the target was not emptied.
TEST_F(ContentTest, DeletingRemovesFoldersWholeAndLinksAsLinks) {
  fs::path packs = game() / "resourcepacks";
  fs::create_directories(packs / "pack" / "assets");
  write_text(packs / "pack" / "assets" / "a.png", "x");
  write_text(packs / "file.zip", "x");
  fs::path outside = home.path() / "keep";
  fs::create_directories(outside);
  write_text(outside / "precious", "x");
  fs::create_directory_symlink(outside, packs / "link");

  for (const char *name : {"pack", "file.zip", "link"}) EXPECT_TRUE(delete_content_entry(packs / name)) << name;
  EXPECT_TRUE(fs::is_empty(packs));
  EXPECT_TRUE(fs::exists(outside / "precious"));
}

} // namespace
} // namespace ke::test
