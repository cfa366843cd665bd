// Labels and buttons: every text passes through prepare_text so that symbols
// above U+FFFF find their glyphs.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <vector>

#include "ui/shell/fonts.hpp"
#include "ui/shell/theme.hpp"
#include "ui/shell/widgets/widgets.hpp"

namespace ke::ui {
namespace {

// Keeps the prepared text alive for the call; most labels need no copy.
struct Prepared {
  // A copy is made only when needs_preparing asks for one. `view` then points into this object's
  // own `copy`, so a Prepared is used only within the call that made it.
  explicit Prepared(std::string_view text) {
    if (needs_preparing(text)) {
      copy = prepare_text(text);
      view = copy;
    } else {
      view = text;
    }
  }
  const char *begin() const { return view.data(); }
  const char *end() const { return view.data() + view.size(); }
  std::string copy;
  std::string_view view;
};

} // namespace

ImU32 u32(Color c) { return to_u32(c); }

bool overlay_button(const char *id, const ImRect &rect) {
  ImGuiWindowTempData &dc = ImGui::GetCurrentWindow()->DC;
  // The whole layout state is saved before the cursor moves, so that it can be put back after the
  // button is added.
  const ImGuiWindowTempData layout = dc;
  ImGui::SetCursorScreenPos(rect.Min);
  const bool clicked = ImGui::InvisibleButton(id, rect.GetSize());
  // InvisibleButton advanced the cursor and line sizes like any item. Putting these fields back
  // keeps the hit area at `rect` while later items are laid out as if no button were there.
  dc.CursorPos = layout.CursorPos;
  dc.CursorPosPrevLine = layout.CursorPosPrevLine;
  dc.CursorMaxPos = layout.CursorMaxPos;
  dc.IdealMaxPos = layout.IdealMaxPos;
  dc.CurrLineSize = layout.CurrLineSize;
  dc.PrevLineSize = layout.PrevLineSize;
  dc.CurrLineTextBaseOffset = layout.CurrLineTextBaseOffset;
  dc.PrevLineTextBaseOffset = layout.PrevLineTextBaseOffset;
  return clicked;
}

namespace {
// The style colours to put back at each end_disabled, and whether it dimmed.
struct DimmedColours {
  bool dimmed = false;
  std::array<ImVec4, ImGuiCol_COUNT> saved{};
};
// Interface thread only.
std::vector<DimmedColours> &dimmed_stack() {
  static std::vector<DimmedColours> stack;
  return stack;
}
} // namespace

void begin_disabled(bool disabled) {
  // `already` is true inside an enclosing disabled block. Only the outermost block dims, so
  // colours are never halved twice.
  const bool already = (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0;
  ImGui::BeginDisabled(disabled);
  DimmedColours entry;
  entry.dimmed = disabled && !already;
  if (entry.dimmed) {
    // Whatever the style's disabled alpha, nothing turns see-through.
    ImGui::GetStyle().Alpha = GImGui->DisabledAlphaBackup;
    ImVec4 *colours = ImGui::GetStyle().Colors;
    // Every colour is saved before dimming, so end_disabled copies the exact values back instead
    // of dividing.
    std::copy(colours, colours + ImGuiCol_COUNT, entry.saved.begin());
    for (int i = 0; i < ImGuiCol_COUNT; ++i) {
      // Only red, green and blue are scaled and alpha is kept: (0.8, 0.6, 0.4, 1) becomes (0.4,
      // 0.3, 0.2, 1).
      colours[i].x *= kDisabledDim;
      colours[i].y *= kDisabledDim;
      colours[i].z *= kDisabledDim;
    }
  }
  // An entry is pushed on every call, dimmed or not, so that each end_disabled pops exactly the
  // entry of its own begin_disabled.
  dimmed_stack().push_back(entry);
}

void end_disabled() {
  ImGui::EndDisabled();
  // With no entry left, the toolkit's block is still ended but no colours are restored.
  if (dimmed_stack().empty()) return;
  const DimmedColours &entry = dimmed_stack().back();
  if (entry.dimmed) std::copy(entry.saved.begin(), entry.saved.end(), ImGui::GetStyle().Colors);
  dimmed_stack().pop_back();
}

void label(std::string_view text, float size, std::optional<Color> color) {
  Prepared p(text);
  ImFont *f = font(size);
  ImGui::PushFont(f);
  // When the font is baked at another size than the drawn size, the window font scale stretches
  // it: baked 14 and drawn 21 give a scale of 1.5. The scale is set back to 1 afterwards.
  const float scale = drawn_size(size) / f->FontSize;
  if (scale != 1.0f) ImGui::SetWindowFontScale(scale);
  if (color) ImGui::PushStyleColor(ImGuiCol_Text, u32(*color));
  ImGui::TextUnformatted(p.begin(), p.end());
  if (color) ImGui::PopStyleColor();
  if (scale != 1.0f) ImGui::SetWindowFontScale(1.0f);
  ImGui::PopFont();
}

void label_weak(std::string_view text, float size) { label(text, size, current_style().weak_text); }
void label_strong(std::string_view text, float size) { label(text, size, current_style().strong_text); }

void label_wrapped(std::string_view text, float size, std::optional<Color> color) {
  // Inside a frame the text keeps clear of the frame's right margin.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + frame_available_width());
  label(text, size, color);
  ImGui::PopTextWrapPos();
}

ImVec2 text_size(std::string_view text, float size) {
  Prepared p(text);
  ImFont *f = font(size);
  // The text is measured at the drawn size with no width limit and no wrapping.
  return f->CalcTextSizeA(drawn_size(size), FLT_MAX, 0.0f, p.begin(), p.end());
}

void draw_text(ImDrawList *list, ImVec2 pos, std::string_view text, float size, Color color) {
  Prepared p(text);
  ImFont *f = font(size);
  list->AddText(f, drawn_size(size), pos, u32(color), p.begin(), p.end());
}

std::string fit_with_ellipsis(std::string_view text, float size, float max_width) {
  // Text that fits is returned whole, with no ellipsis.
  if (text_size(text, size).x <= max_width) return std::string(text);
  constexpr std::string_view ellipsis = "\u2026";
  std::string_view kept = text;
  // Each pass drops one whole character and measures again, and the first candidate that fits is
  // returned. "Gallery" that fits only as "Gal…" takes four passes.
  while (!kept.empty()) {
    // Back off one whole character (UTF-8 continuation bytes are 10xxxxxx).
    kept.remove_suffix(1);
    while (!kept.empty() && (static_cast<unsigned char>(kept.back()) & 0xC0) == 0x80) kept.remove_suffix(1);
    std::string candidate = std::string(kept) + std::string(ellipsis);
    if (text_size(candidate, size).x <= max_width) return candidate;
  }
  // When not even one character and the ellipsis fit, the ellipsis alone is returned, even if it
  // is wider than max_width.
  return std::string(ellipsis);
}

void draw_text_ellipsis(ImDrawList *list, ImVec2 pos, std::string_view text, float size, Color color, float max_width) {
  draw_text(list, pos, fit_with_ellipsis(text, size, max_width), size, color);
}

bool button(std::string_view text, ImVec2 size) {
  Prepared p(text);
  // The view may point into caller text with no terminating zero, so a std::string is built for
  // the toolkit's C string.
  bool clicked = ImGui::Button(std::string(p.view).c_str(), size);
  hand_cursor_on_hover();
  return clicked;
}

namespace {

// Check boxes and radio buttons draw their box in the theme's stroke of a widget
// at rest: the toolkit's own look leaves the box without an outline, which on a
// dark panel cannot be seen.
template <class Draw> bool with_outline(Draw &&draw) {
  const WidgetLook &rest = current_style().inactive;
  Color outline = rest.stroke;
  // Dimmed as begin_disabled dims the style's colours.
  if (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled)
    outline = scaled(Rgb{outline.r, outline.g, outline.b}, kDisabledDim, outline.a);
  // The border size and colour are pushed only around `draw`, so other widgets keep the toolkit's
  // look.
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, rest.stroke_width);
  ImGui::PushStyleColor(ImGuiCol_Border, u32(outline));
  const bool changed = draw();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
  hand_cursor_on_hover();
  return changed;
}

} // namespace

bool checkbox(std::string_view text, bool *value) {
  Prepared p(text);
  return with_outline([&] { return ImGui::Checkbox(std::string(p.view).c_str(), value); });
}

bool radio_button(std::string_view text, bool active) {
  Prepared p(text);
  return with_outline([&] { return ImGui::RadioButton(std::string(p.view).c_str(), active); });
}

bool small_button(std::string_view text) {
  Prepared p(text);
  bool clicked = ImGui::SmallButton(std::string(p.view).c_str());
  hand_cursor_on_hover();
  return clicked;
}

void hover_text(std::string_view text) {
  if (!ImGui::IsItemHovered()) return;
  // Either hover timer reaching the style's tooltip delay is enough to show the tooltip.
  if (GImGui->HoveredIdTimer < current_style().tooltip_delay &&
      GImGui->HoveredIdNotActiveTimer < current_style().tooltip_delay)
    return;
  Prepared p(text);
  ImGui::BeginTooltip();
  ImGui::TextUnformatted(p.begin(), p.end());
  ImGui::EndTooltip();
}

void hand_cursor_on_hover() {
  // The cursor is set for the current frame only, and for the last item, so this must follow the
  // item it is meant for.
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
}

} // namespace ke::ui
