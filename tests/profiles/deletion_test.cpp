/*
 * Checks how a profile's files and references are removed. remove_profile_files runs against a
 * temporary home holding two profiles' game folders and pictures. It is also tried with hostile
 * ids and picture names, and with a symbolic link in place of a game folder. forget_profile is
 * checked on in-memory lists and settings for what the selection and last profile become.
 */
#include "profiles/deletion.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "config/paths.hpp"
#include "support/temp_dir.hpp"

namespace ke::test {
namespace {

namespace fs = std::filesystem;

// Builds a profile with only its id set; the other fields keep their defaults.
Profile with_id(std::string id) {
  Profile p;
  p.id = std::move(id);
  return p;
}

// The bbbb files are neighbours: removing aaaa must not touch another profile's folder or picture.
// The paths checked show that the game folder and pictures resolve to instances and profile_images
// under the temporary home.
TEST(RemoveProfileFiles, RemovesTheGameFolderAndPicture) {
  TempHome home;
  Profile p = with_id("aaaa");
  p.image = "aaaa-1.png";
  write_text(profile_game_dir(p.id) / "saves" / "w" / "level.dat", "x");
  write_text(data_path("profile_images") / "aaaa-1.png", "x");
  write_text(data_path("profile_images") / "bbbb-1.png", "x");
  write_text(profile_game_dir("bbbb") / "options.txt", "x");

  remove_profile_files(p);
  EXPECT_FALSE(fs::exists(home.path() / "instances" / "aaaa"));
  EXPECT_FALSE(fs::exists(home.path() / "profile_images" / "aaaa-1.png"));
  EXPECT_TRUE(fs::exists(home.path() / "instances" / "bbbb" / "options.txt"));
  EXPECT_TRUE(fs::exists(home.path() / "profile_images" / "bbbb-1.png"));
}

// Each id would resolve to the instances folder itself, its parent or a sibling. The picture name
// points at settings.json one level up. None of the neighbouring files may be removed.
TEST(RemoveProfileFiles, NeverLeavesItsFolderForHostileIdsOrPictures) {
  const char *ids[] = {"", ".", "..", "../outside", "bbbb/..", "/", "a\\..\\..", "..\\outside"};
  for (const char *id : ids) {
    SCOPED_TRACE(id);
    // Each case gets a fresh home, so deletions in one case cannot affect the next.
    TempHome home;
    write_text(home.path() / "settings.json", "{}");
    write_text(home.path() / "outside" / "keep", "x");
    write_text(profile_game_dir("bbbb") / "options.txt", "x");
    write_text(data_path("profile_images") / "bbbb-1.png", "x");
    Profile p = with_id(id);
    p.image = std::string("../") + "settings.json";

    remove_profile_files(p);
    EXPECT_TRUE(fs::exists(home.path() / "settings.json"));
    EXPECT_TRUE(fs::exists(home.path() / "outside" / "keep"));
    EXPECT_TRUE(fs::exists(home.path() / "instances" / "bbbb" / "options.txt"));
    EXPECT_TRUE(fs::exists(home.path() / "profile_images" / "bbbb-1.png"));
  }
}

TEST(RemoveProfileFiles, RemovesALinkNamedLikeTheProfileNotItsTarget) {
  TempHome home;
  write_text(home.path() / "elsewhere" / "keep", "x");
  fs::create_directories(data_path("instances"));
  fs::create_directory_symlink(home.path() / "elsewhere", home.path() / "instances" / "cccc");
  remove_profile_files(with_id("cccc"));
  // symlink_status looks at the link entry itself rather than its target. This shows the link is
  // gone, while the next check shows the target folder survives.
  EXPECT_FALSE(fs::exists(fs::symlink_status(home.path() / "instances" / "cccc")));
  EXPECT_TRUE(fs::exists(home.path() / "elsewhere" / "keep"));
}

TEST(ForgetProfile, ClearsEveryReference) {
  struct Case {
    std::vector<std::string> ids;
    std::string removed;
    std::optional<std::string> selected, last;
    std::optional<std::string> selected_after, last_after;
  };
  // Removing the selected profile clears the selection. A last profile equal to the removed id
  // moves to the first remaining profile, or to none when no profile is left. This happens even
  // when the id was not in the list, as in the "gone" case. References to other ids stay as they
  // were.
  const Case cases[] = {
      {{"a", "b", "c"}, "b", "b", "b", std::nullopt, "a"},
      {{"a"}, "a", std::nullopt, "a", std::nullopt, std::nullopt},
      {{"a", "b"}, "a", "b", "b", "b", "b"},
      {{"a", "b"}, "gone", "a", "gone", "a", "a"},
  };
  for (const Case &c : cases) {
    std::vector<Profile> profiles;
    for (const auto &id : c.ids) profiles.push_back(with_id(id));
    Settings settings;
    settings.last_profile = c.last;
    std::optional<std::string> selected = c.selected;
    forget_profile(profiles, settings, selected, c.removed);
    EXPECT_TRUE(std::ranges::none_of(profiles, [&](const Profile &p) { return p.id == c.removed; }));
    EXPECT_EQ(selected, c.selected_after);
    EXPECT_EQ(settings.last_profile, c.last_after);
  }
}

} // namespace
} // namespace ke::test
