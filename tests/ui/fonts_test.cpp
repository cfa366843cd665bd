/*
 * Checks the text preparation that swaps certain wide symbols for private-use characters and
 * leaves all other text, including malformed bytes, as it was, and the pixel step that scales
 * colour by alpha.
 */
#include "ui/shell/fonts.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "gpu/gpu.hpp"

namespace ke::test {
namespace {

TEST(Fonts, wide_symbols_become_private_use_characters) {
  // 🔍 is the 17th symbol of the table: U+E010.
  EXPECT_EQ(ui::prepare_text("🔍 Search"), "\xEE\x80\x90 Search");
  // needs_preparing is the quick test for whether prepare_text would change anything.
  EXPECT_EQ(ui::prepare_text("📂"), "\xEE\x80\x89");
  EXPECT_TRUE(ui::needs_preparing("🔧 Fix"));
}

TEST(Fonts, other_text_passes_unchanged) {
  // An empty string and byte sequences outside the symbol table come back byte for byte.
  for (std::string text : {"Play", "Größe ▶ ⚙", "", "\xF0\x9F\x98\x80 not a label symbol", "\xF0\x9F"}) {
    EXPECT_EQ(ui::prepare_text(text), text);
  }
  EXPECT_FALSE(ui::needs_preparing("Einstellungen ⚙"));
}

TEST(Premultiply, colour_is_scaled_by_alpha_with_rounding) {
  std::vector<std::uint8_t> pixels = {255, 255, 255, 128, 200, 100, 0, 255, 10, 20, 30, 0};
  gpu::premultiply_rgba(pixels);
  // 255 at alpha 128 becomes 128 because the product is rounded; alpha 0 clears the colour, and
  // alpha 255 leaves it untouched.
  EXPECT_EQ(pixels, (std::vector<std::uint8_t>{128, 128, 128, 128, 200, 100, 0, 255, 0, 0, 0, 0}));
}

} // namespace
} // namespace ke::test
