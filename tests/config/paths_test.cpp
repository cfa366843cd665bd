/*
 * Tests for where the data folder and its sub-folders live. data_dir takes KELVANE_HOME first,
 * then XDG_DATA_HOME joined with Kelvane, then HOME/.local/share/Kelvane, and creates the folder
 * it returns on every call. data_path creates each named sub-folder only once per run. The profile
 * folders sit under instances, and concurrent data_path calls must agree on a single folder.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>
#include <vector>

#include "config/paths.hpp"
#include "home.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;

// Restores the working folder the test changed.
struct ScopedCwd {
  // The member initializer runs before the constructor body, so old holds the folder from before
  // the change.
  fs::path old = fs::current_path();
  explicit ScopedCwd(const fs::path &to) { fs::current_path(to); }
  ~ScopedCwd() { fs::current_path(old); }
};

TEST(DataFolder, without_kelvane_home_it_is_the_roaming_folder_joined_with_kelvane) {
  test::TempDir dir;
  test::ScopedEnv unset("KELVANE_HOME", std::nullopt);
  test::ScopedEnv data("XDG_DATA_HOME", (dir.path() / "share").string());
  EXPECT_EQ(data_dir(), dir.path() / "share" / "Kelvane");
  EXPECT_TRUE(fs::is_directory(dir.path() / "share" / "Kelvane"));

  // With both KELVANE_HOME and XDG_DATA_HOME unset, HOME decides.
  test::ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
  test::ScopedEnv home("HOME", (dir.path() / "home").string());
  EXPECT_EQ(data_dir(), dir.path() / "home" / ".local" / "share" / "Kelvane");
}

TEST(DataFolder, relative_kelvane_home_follows_the_working_folder) {
  test::TempDir a, b;
  test::ScopedEnv env("KELVANE_HOME", "rel/data");
  {
    ScopedCwd cwd(a.path());
    // A relative KELVANE_HOME comes back unchanged, still relative, and is created under the
    // current working folder.
    EXPECT_EQ(data_dir(), fs::path("rel/data"));
    EXPECT_TRUE(fs::is_directory(a.path() / "rel" / "data"));
  }
  {
    ScopedCwd cwd(b.path());
    // The same relative path is created again under b, so data_dir does not remember a resolved
    // absolute folder.
    data_dir();
    EXPECT_TRUE(fs::is_directory(b.path() / "rel" / "data"));
  }
}

TEST(DataFolder, a_folder_is_ensured_once_per_run_but_the_data_folder_every_time) {
  test::ConfigHome home;
  fs::path lang = data_path("lang");
  EXPECT_EQ(lang, home.path() / "lang");
  EXPECT_TRUE(fs::is_directory(lang));

  // Removing the whole data folder shows which creation is remembered and which is redone.
  fs::remove_all(home.path());
  EXPECT_EQ(data_path("lang"), lang);
  EXPECT_TRUE(fs::is_directory(home.path())); // data_dir made it again
  EXPECT_FALSE(fs::exists(lang));             // the handled sub-folder was not
}

TEST(DataFolder, profile_folders) {
  test::ConfigHome home;
  const std::string id = "0123456789abcdef0123456789abcdef";
  EXPECT_EQ(profile_game_dir(id), home.path() / "instances" / id);
  EXPECT_TRUE(fs::is_directory(home.path() / "instances" / id / "mods"));
  EXPECT_EQ(profile_mods_dir(id), profile_game_dir(id) / "mods");
}

TEST(DataFolder, concurrent_requests_create_one_folder) {
  test::ConfigHome home;
  std::vector<std::thread> threads;
  std::vector<fs::path> results(8);
  // Eight threads race to create the same sub-folder; all must get the same path, and the data
  // folder must end with exactly one entry.
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { results[i] = data_path("skins"); });
  for (auto &t : threads) t.join();
  for (const auto &r : results) EXPECT_EQ(r, home.path() / "skins");
  int entries = 0;
  for ([[maybe_unused]] const auto &e : fs::directory_iterator(home.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

} // namespace
} // namespace ke
