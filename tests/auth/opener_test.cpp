// The system opener: an address reaches the handler as one argument, never
// through a shell.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/opener.hpp"
#include "support/temp_dir.hpp"

namespace ke::test {
namespace {

TEST(Opener, an_address_reaches_the_browser_as_one_untouched_argument) {
  TempDir dir;
  const auto out = dir.path() / "browser.out";
  const auto browser = dir.path() / "browser.sh";
  write_text(browser, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > " + out.string() + ".tmp && mv " + out.string() +
                          ".tmp " + out.string() + "\n");
  std::filesystem::permissions(browser, std::filesystem::perms::owner_all);
  // No desktop and no registered handlers: the opener falls back to $BROWSER.
  ScopedEnv env[] = {{"BROWSER", browser.string()},           {"DISPLAY", std::nullopt},
                     {"WAYLAND_DISPLAY", std::nullopt},       {"XDG_CURRENT_DESKTOP", std::nullopt},
                     {"DESKTOP_SESSION", std::nullopt},       {"XDG_DATA_HOME", dir.path().string()},
                     {"XDG_DATA_DIRS", dir.path().string()},  {"XDG_CONFIG_HOME", dir.path().string()},
                     {"XDG_CONFIG_DIRS", dir.path().string()}};

  const std::string url = "https://www.microsoft.com/link?a=1&b=$(touch " + (dir.path() / "x").string() + ");c d";
  ASSERT_TRUE(platform::open_url(url));
  for (int i = 0; i < 200 && !std::filesystem::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(read_text(out), "1\n" + url + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "x"));
}

TEST(Opener, a_target_that_looks_like_an_option_is_refused) {
  EXPECT_FALSE(platform::open_url("--help"));
  EXPECT_FALSE(platform::open_url(""));
}

} // namespace
} // namespace ke::test
