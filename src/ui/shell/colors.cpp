/*
 * Turns theme RGB triples into 8-bit RGBA colours for drawing. It makes opaque copies, scales
 * channels with rounding and clamping, and brightens channels by a private round trip through
 * linear light. It also packs a colour into one 32-bit word, with red in the lowest byte and alpha
 * in the highest.
 */
#include "ui/shell/colors.hpp"

#include <cmath>

namespace ke::ui {
namespace {

double linear_from_gamma(double c) { return c <= 10.0 ? c / 3294.6 : std::pow((c + 14.025) / 269.025, 2.4); }

std::uint8_t gamma_from_linear(double l) {
  // Out-of-range light clamps to 0 or 255, so brightening factors above 1 saturate instead of
  // wrapping.
  if (l <= 0.0) return 0;
  if (l <= 0.0031308) return static_cast<std::uint8_t>(std::lround(3294.6 * l));
  if (l <= 1.0) return static_cast<std::uint8_t>(std::lround(269.025 * std::pow(l, 1.0 / 2.4) - 14.025));
  return 255;
}

std::uint8_t scale_channel(std::uint8_t c, float f) {
  // Rounds, then clamps: a channel of 200 at factor 1.3 gives 260, stored as 255.
  long v = std::lround(c * static_cast<double>(f));
  return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

} // namespace

Color opaque(Rgb rgb) { return {rgb[0], rgb[1], rgb[2], 255}; }

Color white_alpha(std::uint8_t a) {
  std::uint8_t v = gamma_from_linear(a / 255.0);
  return {v, v, v, a};
}

Color scaled(Rgb rgb, float f, std::uint8_t alpha) {
  return {scale_channel(rgb[0], f), scale_channel(rgb[1], f), scale_channel(rgb[2], f), alpha};
}

Color scaled_all(Color c, float f) {
  return {scale_channel(c.r, f), scale_channel(c.g, f), scale_channel(c.b, f), scale_channel(c.a, f)};
}

Color brightened(Rgb rgb, float f) {
  auto one = [f](std::uint8_t c) { return gamma_from_linear(linear_from_gamma(c) * f); };
  return {one(rgb[0]), one(rgb[1]), one(rgb[2]), 255};
}

std::uint32_t to_u32(Color c) {
  return static_cast<std::uint32_t>(c.r) | static_cast<std::uint32_t>(c.g) << 8 |
         static_cast<std::uint32_t>(c.b) << 16 | static_cast<std::uint32_t>(c.a) << 24;
}

} // namespace ke::ui
