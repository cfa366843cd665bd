/*
 * Checks the fixed theme presets and the rules that keep settings values in range, including
 * slider snapping.
 */
#include "profiles/settings_rules.hpp"

#include <gtest/gtest.h>

namespace ke::test {
namespace {

TEST(ThemePresets, StartWithTheDefaultThemeAndEndLight) {
  const auto &presets = theme_presets();
  ASSERT_EQ(presets.size(), 5u);
  EXPECT_EQ(presets[0].theme, Theme{});
  EXPECT_FALSE(presets[4].theme.dark);
  EXPECT_EQ(presets[4].theme.background, (Rgb{240, 240, 244}));
  EXPECT_EQ(presets[4].theme.accent, (Rgb{178, 34, 52}));
}

// The cases show the ranges: memory 512 to 32768 MB, width 640 to 7680 and height 480 to 4320. A
// minimum above the maximum is lowered to it, and the maximum is never raised. So 16384 over 1024
// ends as 1024 and 1024.
TEST(SettingsRanges, PullValuesIntoRangeAndNeverRaiseTheMaximum) {
  struct Case {
    std::uint32_t min, max, width, height;
    std::uint32_t min_after, max_after, width_after, height_after;
  };
  const Case cases[] = {
      {1024, 4096, 1280, 720, 1024, 4096, 1280, 720},
      {8192, 4096, 100, 100, 4096, 4096, 640, 480},
      {100, 100000, 9000, 9000, 512, 32768, 7680, 4320},
      {16384, 1024, 640, 480, 1024, 1024, 640, 480},
  };
  for (const Case &c : cases) {
    Settings s;
    s.min_ram_mb = c.min, s.max_ram_mb = c.max, s.width = c.width, s.height = c.height;
    keep_settings_in_range(s);
    EXPECT_EQ(s.min_ram_mb, c.min_after);
    EXPECT_EQ(s.max_ram_mb, c.max_after);
    EXPECT_EQ(s.width, c.width_after);
    EXPECT_EQ(s.height, c.height_after);
  }
}

// Values round to the nearest step and stay in range. 1000 is 3.9 steps of 256, so it becomes
// 1024; 1100 is 4.3 steps, so also 1024. 40000 clamps to 32768 and 0 to the minimum 512.
TEST(SliderValue, SnapsToTheStepInsideTheRange) {
  EXPECT_EQ(slider_value(1000, 512, 16384, 256), 1024u);
  EXPECT_EQ(slider_value(1100, 1024, 32768, 256), 1024u);
  EXPECT_EQ(slider_value(40000, 1024, 32768, 256), 32768u);
  EXPECT_EQ(slider_value(0, 512, 16384, 256), 512u);
}

} // namespace
} // namespace ke::test
