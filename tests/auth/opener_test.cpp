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
  // owner_all includes the execute bit, so the opener can run the script as $BROWSER.
  std::filesystem::permissions(browser, std::filesystem::perms::owner_all);
  // No desktop and no registered handlers: the opener falls back to $BROWSER.
  ScopedEnv env[] = {{"BROWSER", browser.string()},           {"DISPLAY", std::nullopt},
                     {"WAYLAND_DISPLAY", std::nullopt},       {"XDG_CURRENT_DESKTOP", std::nullopt},
                     {"DESKTOP_SESSION", std::nullopt},       {"XDG_DATA_HOME", dir.path().string()},
                     {"XDG_DATA_DIRS", dir.path().string()},  {"XDG_CONFIG_HOME", dir.path().string()},
                     {"XDG_CONFIG_DIRS", dir.path().string()}};

  // The address holds $(…), & and ; and a space. A shell would run touch or split the words, so
  // output "1" followed by the whole address, and no file x, shows one argument passed unchanged.
  const std::string url = "https://www.microsoft.com/link?a=1&b=$(touch " + (dir.path() / "x").string() + ");c d";
  ASSERT_TRUE(platform::open_url(url));
  // The opener may return before the script runs, so the test polls for up to 200 × 50 ms = 10 s.
  for (int i = 0; i < 200 && !std::filesystem::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(read_text(out), "1\n" + url + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "x"));
}

// A leading dash could be read as an option by the handler, and an empty target has nothing to
// open, so both are refused.
TEST(Opener, a_target_that_looks_like_an_option_is_refused) {
  EXPECT_FALSE(platform::open_url("--help"));
  EXPECT_FALSE(platform::open_url(""));
}

// As the table shows, the scheme must be http or https, in any letter case, followed by "//" and a
// non-empty host. Relative paths, scheme-less hosts, other schemes and a leading dash are refused.
// For each refused address, open_browser_address returns an empty optional.
TEST(Opener, only_web_addresses_with_a_host_reach_the_browser) {
  struct Case {
    const char *address;
    bool browser;
  };
  const Case cases[] = {{"https://example.com/x", true},     {"http://example.com", true},
                        {"HTTPS://example.com/", true},      {"file:///etc/passwd", false},
                        {"razer://razer.localhost/", false}, {"mailto:a@example.com", false},
                        {"-https://example.com", false},     {"https:///nohost", false},
                        {"javascript:alert(1)", false},      {"smb://host/share", false},
                        {"example.com/page", false},         {"/etc/passwd", false},
                        {"images/logo.png", false},          {"-x", false},
                        {"//example.com/x", false},          {"", false}};
  for (const Case &c : cases) {
    EXPECT_EQ(platform::is_browser_address(c.address), c.browser) << c.address;
    // Refused addresses never reach the opener.
    if (!c.browser) {
      EXPECT_FALSE(platform::open_browser_address(c.address).has_value()) << c.address;
    }
  }
}

} // namespace
} // namespace ke::test
