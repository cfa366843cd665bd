/*
 * Checks that backing up a mod whose name is already taken in the profile's mods_backup folder
 * keeps the earlier copy. Three backups of sodium.jar with different contents end up as
 * sodium.jar, sodium (2).jar and sodium (3).jar, and each backup removes the file from the mods
 * folder.
 */
#include <gtest/gtest.h>

#include "autofix/backup.hpp"
#include "config/paths.hpp"
#include "support/temp_dir.hpp"

namespace ke {
namespace {

TEST(BackupMod, an_earlier_backup_of_the_same_name_is_kept) {
  test::TempHome home;
  Profile profile = Profile::create();
  const auto mods = profile_mods_dir(profile.id);
  std::filesystem::create_directories(mods);
  for (const char *content : {"first", "second", "third"}) {
    test::write_text(mods / "sodium.jar", content);
    ASSERT_TRUE(backup_mod(profile, "sodium.jar").has_value());
    EXPECT_FALSE(std::filesystem::exists(mods / "sodium.jar"));
  }
  const auto backup = profile_game_dir(profile.id) / "mods_backup";
  EXPECT_EQ(test::read_text(backup / "sodium.jar"), "first");
  EXPECT_EQ(test::read_text(backup / "sodium (2).jar"), "second");
  EXPECT_EQ(test::read_text(backup / "sodium (3).jar"), "third");
}

} // namespace
} // namespace ke
