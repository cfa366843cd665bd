/*
 * Checks how the platform folder functions find the data, config and home folders: absolute XDG
 * variables are used as they are, otherwise the defaults under HOME apply, and a home folder is
 * still found when HOME is unset.
 */
#include <gtest/gtest.h>

#include "platform/folders.hpp"
#include "support/temp_dir.hpp"

namespace ke::platform {
namespace {

TEST(Folders, xdg_folders_and_their_home_defaults) {
  struct Case {
    const char *name;
    std::optional<std::string> data_home;
    std::optional<std::string> config_home;
    std::string data;
    std::string config;
  };
  const Case cases[] = {
      {"set", "/x/data", "/x/config", "/x/data", "/x/config"},
      {"unset", std::nullopt, std::nullopt, "/home/u/.local/share", "/home/u/.config"},
      {"empty", "", "", "/home/u/.local/share", "/home/u/.config"},
      {"relative values are ignored", "rel/data", "rel/config", "/home/u/.local/share", "/home/u/.config"},
  };
  test::ScopedEnv home("HOME", "/home/u");
  // Both variables are set again for each case, and nullopt unsets one, so the unset and empty
  // rows are separate cases that must both fall back to HOME.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    test::ScopedEnv data("XDG_DATA_HOME", c.data_home);
    test::ScopedEnv config("XDG_CONFIG_HOME", c.config_home);
    EXPECT_EQ(roaming_data_dir(), std::filesystem::path(c.data));
    EXPECT_EQ(user_config_dir(), std::filesystem::path(c.config));
  }
}

TEST(Folders, home_without_the_variable_comes_from_the_password_database) {
  test::ScopedEnv home("HOME", std::nullopt);
  auto dir = home_dir();
  ASSERT_TRUE(dir.has_value());
  EXPECT_TRUE(dir->is_absolute());
}

} // namespace
} // namespace ke::platform
