// The theme's and the panels' colour numbers.
#include <gtest/gtest.h>

#include "ui/shell/colors.hpp"
#include "ui/shell/theme.hpp"

namespace ke::test {
namespace {

using ui::Color;

TEST(Colors, white_at_alpha_is_premultiplied_in_linear_light) {
  struct Case {
    std::uint8_t alpha;
    std::uint8_t value;
  };
  // For alpha 8, white covers 8/255 ≈ 0.031 in linear light, and the sRGB curve encodes that as
  // about 50. For 170, 0.667 in linear light encodes as 213. Alpha 255 stays 255.
  const Case cases[] = {{8, 50}, {10, 56}, {12, 61}, {14, 66}, {18, 75}, {22, 83}, {26, 90}, {170, 213}, {255, 255}};
  // Color is wrapped in parentheses because its braces hold commas that would otherwise split the
  // macro's arguments.
  for (const Case &c : cases) EXPECT_EQ(ui::white_alpha(c.alpha), (Color{c.value, c.value, c.value, c.alpha}));
}

TEST(Colors, brightening_works_in_linear_light) {
  struct Case {
    Rgb in;
    float factor;
    Color out;
  };
  // 124 in sRGB is about 0.202 in linear light. Times 1.3 that is 0.262, which encodes back as
  // 140. Channels clamp at 255, and black stays black.
  const Case cases[] = {{{124, 92, 255}, 1.3f, {140, 104, 255, 255}},
                        {{124, 92, 255}, 1.15f, {132, 98, 255, 255}},
                        {{0, 0, 0}, 1.3f, {0, 0, 0, 255}},
                        {{255, 200, 9}, 1.3f, {255, 225, 12, 255}}};
  for (const Case &c : cases) EXPECT_EQ(ui::brightened(c.in, c.factor), c.out);
}

TEST(Colors, navigation_colours_of_the_default_theme) {
  Theme t;
  EXPECT_EQ(ui::scaled(t.accent, 0.5f, 128), (Color{62, 46, 128, 128}));
  EXPECT_EQ(ui::scaled(t.accent, 0.22f, 56), (Color{27, 20, 56, 56}));
  EXPECT_EQ(ui::scaled(t.text, 0.65f, 166), (Color{153, 153, 157, 166}));
  // scaled_all scales alpha too. An opaque 255 times 0.75 gives 191.
  EXPECT_EQ(ui::scaled_all(ui::opaque(t.background), 0.75f), (Color{11, 11, 14, 191}));
}

TEST(Theme, default_dark_theme_numbers) {
  ui::ThemeStyle s = ui::theme_style(Theme{});
  EXPECT_EQ(s.hovered.fill, (Color{68, 51, 140, 140}));
  EXPECT_EQ(s.open.weak_fill, (Color{56, 41, 115, 115}));
  EXPECT_EQ(s.hyperlink, (Color{140, 104, 255, 255}));
  EXPECT_EQ(s.extreme_bg, (Color{0, 0, 0, 90}));
  EXPECT_EQ(s.inactive.fill, (Color{83, 83, 83, 22}));
  EXPECT_EQ(s.inactive.stroke, (Color{90, 90, 90, 26}));
  EXPECT_EQ(s.hovered.stroke, (Color{213, 213, 213, 170}));
  EXPECT_EQ(s.window_stroke, (Color{66, 66, 66, 14}));
  EXPECT_EQ(s.noninteractive.stroke, (Color{61, 61, 61, 12}));
  // The window and panel fills are the theme's panel and background colours made opaque.
  EXPECT_EQ(s.window_fill, ui::opaque(Theme{}.panel));
  EXPECT_EQ(s.panel_fill, ui::opaque(Theme{}.background));
}

// A light theme swaps the dark theme's translucent greys for a grey field and black fills at low
// alpha.
TEST(Theme, light_theme_uses_grey_fields_and_black_fills) {
  Theme t;
  t.dark = false;
  ui::ThemeStyle s = ui::theme_style(t);
  EXPECT_EQ(s.extreme_bg, (Color{232, 232, 232, 255}));
  EXPECT_EQ(s.inactive.fill, (Color{0, 0, 0, 18}));
  EXPECT_EQ(s.inactive.stroke, (Color{0, 0, 0, 30}));
  EXPECT_EQ(s.hovered.stroke, (Color{0, 0, 0, 140}));
}

TEST(Theme, a_black_accent_gives_black_links_and_hover) {
  Theme t;
  t.accent = {0, 0, 0};
  ui::ThemeStyle s = ui::theme_style(t);
  EXPECT_EQ(s.hyperlink, (Color{0, 0, 0, 255}));
  // Both the link and the hover fill follow the accent, so a black accent leaves them black at
  // alphas 255 and 140.
  EXPECT_EQ(s.hovered.fill, (Color{0, 0, 0, 140}));
}

} // namespace
} // namespace ke::test
