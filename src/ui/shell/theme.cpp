/*
 * Turns a Theme into a ThemeStyle of concrete colours and sizes, then copies that style into
 * ImGui's global style. theme_style only computes: every colour comes from the theme's text,
 * background, panel and accent colours and its dark flag. apply_theme stores the result in a
 * file-level variable and rebuilds ImGuiStyle from it. The rebuild starts from ImGui's dark or
 * light preset, so any colour not set here keeps the preset's value. current_style returns the
 * stored value, so widgets see new colours only after apply_theme has run.
 */
#include "ui/shell/theme.hpp"

#include <imgui.h>

#include "ui/shell/fonts.hpp"

namespace ke::ui {
namespace {

// Built from a default Theme during static initialisation, so current_style can be read before
// apply_theme is ever called.
ThemeStyle applied = theme_style(Theme{});

// Maps 0–255 channels to ImGui's 0–1 floats; for example 255 becomes 1.0 and 128 about 0.502.
ImVec4 vec(Color c) { return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }

// Weak text in the toolkit's sense: the text colour faded halfway towards nothing.
Color weak_of(Rgb text, bool dark) {
  (void)dark;
  return scaled(text, 0.6f, 153);
}

} // namespace

ThemeStyle theme_style(const Theme &t) {
  ThemeStyle s;
  s.text = opaque(t.text);
  s.weak_text = weak_of(t.text, t.dark);
  s.strong_text = t.dark ? Color{255, 255, 255, 255} : Color{0, 0, 0, 255};
  s.panel_fill = opaque(t.background);
  s.window_fill = opaque(t.panel);
  s.faint_bg = opaque(t.panel);
  s.extreme_bg = t.dark ? black_alpha(90) : Color{232, 232, 232, 255};
  s.window_stroke = white_alpha(14);
  s.selection_fill = opaque(t.accent);
  s.selection_stroke = {255, 255, 255, 255};
  s.hyperlink = brightened(t.accent, 1.3f);

  // Non-interactive widgets use one flat grey for both fill and weak fill, a near-black in dark
  // themes and a near-white in light ones.
  s.noninteractive = {t.dark ? Color{27, 27, 27, 255} : Color{248, 248, 248, 255},
                      t.dark ? Color{27, 27, 27, 255} : Color{248, 248, 248, 255},
                      1,
                      white_alpha(12),
                      8,
                      0};
  Color inactive_fill = t.dark ? white_alpha(22) : black_alpha(18);
  s.inactive = {inactive_fill, inactive_fill, 1, t.dark ? white_alpha(26) : black_alpha(30), 8, 0};
  Color hover_stroke = t.dark ? white_alpha(170) : black_alpha(140);
  // The hover fill is the accent scaled down with a partial alpha, so hovered controls are tinted
  // by the accent rather than filled with it.
  Color hover_fill = scaled(t.accent, 0.55f, 140);
  s.hovered = {hover_fill, hover_fill, 1.5f, hover_stroke, 8, 1.5f};
  s.active = {opaque(t.accent), opaque(t.accent), 1.5f, hover_stroke, 8, 0.5f};
  Color open_default = t.dark ? Color{27, 27, 27, 255} : Color{220, 220, 220, 255};
  // The open state has a zero stroke width, so its default-constructed stroke colour is never
  // visible.
  s.open = {open_default, scaled(t.accent, 0.45f, 115), 0, Color{}, 8, 0};
  return s;
}

void apply_theme(const Theme &theme) {
  applied = theme_style(theme);
  const ThemeStyle &s = applied;
  ImGuiStyle style;
  if (theme.dark)
    ImGui::StyleColorsDark(&style);
  else
    ImGui::StyleColorsLight(&style);

  // Only the entries assigned below replace the preset's colours; every other ImGuiCol keeps the
  // value that StyleColorsDark or StyleColorsLight gave it.
  ImVec4 *c = style.Colors;
  c[ImGuiCol_Text] = vec(s.text);
  c[ImGuiCol_TextDisabled] = vec(s.weak_text);
  c[ImGuiCol_WindowBg] = vec(s.window_fill);
  // Child windows, border shadows and scrollbar troughs are fully transparent, so they show
  // whatever surface lies beneath them.
  c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_PopupBg] = vec(s.window_fill);
  c[ImGuiCol_Border] = vec(s.window_stroke);
  c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_FrameBg] = vec(s.extreme_bg);
  c[ImGuiCol_FrameBgHovered] = vec(s.extreme_bg);
  c[ImGuiCol_FrameBgActive] = vec(s.extreme_bg);
  c[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_ScrollbarGrab] = vec(s.inactive.fill);
  c[ImGuiCol_ScrollbarGrabHovered] = vec(s.hovered.fill);
  c[ImGuiCol_ScrollbarGrabActive] = vec(s.active.fill);
  c[ImGuiCol_CheckMark] = vec(s.text);
  c[ImGuiCol_SliderGrab] = vec(s.active.fill);
  c[ImGuiCol_SliderGrabActive] = vec(s.active.fill);
  // Buttons take each state's weak fill, while headers, tabs, scrollbar grabs and resize grips
  // take the full fill.
  c[ImGuiCol_Button] = vec(s.inactive.weak_fill);
  c[ImGuiCol_ButtonHovered] = vec(s.hovered.weak_fill);
  c[ImGuiCol_ButtonActive] = vec(s.active.weak_fill);
  c[ImGuiCol_Header] = vec(s.open.weak_fill);
  c[ImGuiCol_HeaderHovered] = vec(s.hovered.fill);
  c[ImGuiCol_HeaderActive] = vec(s.active.fill);
  c[ImGuiCol_Separator] = vec(s.noninteractive.stroke);
  c[ImGuiCol_SeparatorHovered] = vec(s.hovered.stroke);
  c[ImGuiCol_SeparatorActive] = vec(s.active.stroke);
  c[ImGuiCol_Tab] = vec(s.inactive.fill);
  c[ImGuiCol_TabHovered] = vec(s.hovered.fill);
  c[ImGuiCol_TabActive] = vec(s.active.fill);
  c[ImGuiCol_TextSelectedBg] = vec(s.selection_fill);
  c[ImGuiCol_NavHighlight] = vec(s.selection_stroke);
  c[ImGuiCol_TitleBg] = vec(s.window_fill);
  c[ImGuiCol_TitleBgActive] = vec(s.window_fill);
  c[ImGuiCol_TitleBgCollapsed] = vec(s.window_fill);
  c[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 0.35f);
  c[ImGuiCol_PlotHistogram] = vec(s.selection_fill);
  c[ImGuiCol_ResizeGrip] = vec(s.inactive.fill);
  c[ImGuiCol_ResizeGripHovered] = vec(s.hovered.fill);
  c[ImGuiCol_ResizeGripActive] = vec(s.active.fill);
  c[ImGuiCol_DragDropTarget] = vec(s.selection_fill);

  style.WindowRounding = s.window_rounding;
  style.WindowBorderSize = s.window_stroke_width;
  style.PopupRounding = s.menu_rounding;
  style.PopupBorderSize = s.window_stroke_width;
  style.ChildRounding = 0;
  style.ChildBorderSize = 0;
  style.FrameRounding = s.inactive.rounding;
  style.GrabRounding = s.inactive.rounding;
  style.ScrollbarRounding = s.inactive.rounding;
  style.TabRounding = s.inactive.rounding;
  style.FrameBorderSize = 0;
  style.ItemSpacing = ImVec2(s.item_spacing_x, s.item_spacing_y);
  // The toolkit derives a control's height from its padding and the text size.
  style.FramePadding = ImVec2(s.button_padding_x, (s.interact_height - s.body_size) / 2);
  style.WindowPadding = ImVec2(14, 14);
  style.WindowTitleAlign = ImVec2(0.5f, 0.5f);
  style.ScrollbarSize = 10;
  style.AntiAliasedLinesUseTex = false;
  // The toolkit's disabled look lowers alpha only, which our premultiplied colours
  // turn into brighter, see-through widgets: begin_disabled dims them instead, and
  // the toolkit's own pair changes nothing.
  style.DisabledAlpha = 1.0f;
  // Assigning the whole struct replaces every field of the live style at once, so any style change
  // made elsewhere before this call is lost.
  ImGui::GetStyle() = style;
}

const ThemeStyle &current_style() { return applied; }

} // namespace ke::ui
