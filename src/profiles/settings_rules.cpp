/*
 * Holds the Settings page's fixed theme list and the clamping rules for its numeric settings.
 * slider_value snaps one slider value, and keep_settings_in_range pulls the stored values back
 * into the ranges declared in the header.
 */
#include "profiles/settings_rules.hpp"

#include <algorithm>

namespace ke {

const std::vector<ThemePreset> &theme_presets() {
  // The list is built once on the first call, and the returned reference stays valid for the rest
  // of the program.
  static const std::vector<ThemePreset> presets = {
      {"theme.violet", {{124, 92, 255}, {14, 14, 19}, {24, 24, 32}, {236, 236, 242}, true}},
      {"theme.crimson", {{210, 45, 70}, {16, 14, 16}, {28, 24, 28}, {236, 232, 234}, true}},
      {"theme.ocean", {{40, 120, 220}, {18, 22, 30}, {28, 34, 46}, {225, 232, 240}, true}},
      {"theme.creeper", {{70, 170, 70}, {20, 26, 20}, {30, 40, 30}, {225, 240, 225}, true}},
      {"theme.light", {{178, 34, 52}, {240, 240, 244}, {255, 255, 255}, {25, 25, 30}, false}},
  };
  return presets;
}

std::uint32_t slider_value(std::uint32_t value, std::uint32_t low, std::uint32_t high, std::uint32_t step) {
  value = std::clamp(value, low, high);
  // Rounds to the nearest step, with halves going up. Example: low 512, step 256, value 700 gives
  // 512 + (188 + 128) / 256 × 256 = 768.
  if (step > 1) value = low + (value - low + step / 2) / step * step;
  // Rounding up can pass high when the range is not a whole number of steps, so the result is
  // capped.
  return std::min(value, high);
}

void keep_settings_in_range(Settings &s) {
  s.min_ram_mb = std::clamp(s.min_ram_mb, kMinRamLow, kMinRamHigh);
  s.max_ram_mb = std::clamp(s.max_ram_mb, kMaxRamLow, kMaxRamHigh);
  // The minimum is lowered rather than the maximum raised.
  if (s.min_ram_mb > s.max_ram_mb) s.min_ram_mb = s.max_ram_mb;
  s.width = std::clamp(s.width, kWidthLow, kWidthHigh);
  s.height = std::clamp(s.height, kHeightLow, kHeightHigh);
}

} // namespace ke
