#pragma once
// What the Settings page enforces on the settings it edits, and its theme presets.

#include <cstdint>
#include <string_view>
#include <vector>

#include "config/settings.hpp"

namespace ke {

struct ThemePreset {
  std::string_view name_key;
  Theme theme;
};

// Violet (the default), crimson, ocean, creeper, light.
const std::vector<ThemePreset> &theme_presets();

inline constexpr std::uint32_t kMinRamLow = 512, kMinRamHigh = 16384;
inline constexpr std::uint32_t kMaxRamLow = 1024, kMaxRamHigh = 32768;
inline constexpr std::uint32_t kRamStep = 256;
inline constexpr std::uint32_t kWidthLow = 640, kWidthHigh = 7680;
inline constexpr std::uint32_t kHeightLow = 480, kHeightHigh = 4320;

// A slider value in its range, on its step from the range's low end.
std::uint32_t slider_value(std::uint32_t value, std::uint32_t low, std::uint32_t high, std::uint32_t step);

// Memory and window size pulled into their ranges; a minimum above the maximum
// becomes the maximum (the maximum never rises).
void keep_settings_in_range(Settings &settings);

} // namespace ke
