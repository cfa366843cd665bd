#pragma once
// The user's colour theme turned into the toolkit's style.

#include "config/settings.hpp"
#include "ui/shell/colors.hpp"

namespace ke::ui {

// One widget interaction state.
struct WidgetLook {
  Color fill;
  Color weak_fill;
  float stroke_width = 0;
  Color stroke;
  float rounding = 8;
  float expansion = 0;
};

// Every number the theme decides, before it reaches the toolkit.
struct ThemeStyle {
  Color text;
  Color weak_text;
  Color strong_text;
  Color panel_fill;
  Color window_fill;
  Color faint_bg;
  Color extreme_bg;
  float window_rounding = 16;
  float window_stroke_width = 1;
  Color window_stroke;
  float menu_rounding = 10;
  Color selection_fill;
  Color selection_stroke;
  Color hyperlink;
  WidgetLook noninteractive;
  WidgetLook inactive;
  WidgetLook hovered;
  WidgetLook active;
  WidgetLook open;
  float item_spacing_x = 10, item_spacing_y = 8;
  float button_padding_x = 14, button_padding_y = 6;
  float interact_height = 30;
  float tooltip_delay = 0.25f;
  float small_size = 12, body_size = 14.5f, button_size = 14.5f, heading_size = 22, mono_size = 12;
};

ThemeStyle theme_style(const Theme &theme);

// Replaces the toolkit's style with the theme's; remembered for the widgets.
void apply_theme(const Theme &theme);

// The style last applied (the dark default before the first application).
const ThemeStyle &current_style();

} // namespace ke::ui
