#pragma once
// Colours as the interface uses them: 8-bit RGBA, premultiplied alpha in gamma
// space (the renderers blend ONE, ONE_MINUS_SRC_ALPHA).

#include <cstdint>

#include "config/settings.hpp"

namespace ke::ui {

struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Color &) const = default;
};

// An opaque theme colour.
Color opaque(Rgb rgb);
// Already premultiplied values, taken as they are.
constexpr Color premul(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) { return {r, g, b, a}; }
// White at alpha a, premultiplied in linear light: white_alpha(8) is (50, 50, 50, 8).
Color white_alpha(std::uint8_t a);
constexpr Color black_alpha(std::uint8_t a) { return {0, 0, 0, a}; }
// R, G and B each multiplied by f and rounded to nearest, with the alpha given.
Color scaled(Rgb rgb, float f, std::uint8_t alpha);
// Every channel, alpha included, multiplied by f and rounded to nearest.
Color scaled_all(Color c, float f);
// Each channel brightened by f in linear light, alpha 255: brightened(accent, 1.3).
Color brightened(Rgb rgb, float f);

std::uint32_t to_u32(Color c);

} // namespace ke::ui
