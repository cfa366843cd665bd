// Labels and buttons: every text passes through prepare_text so that symbols
// above U+FFFF find their glyphs.
#include <imgui.h>
#include <imgui_internal.h>

#include "ui/shell/fonts.hpp"
#include "ui/shell/theme.hpp"
#include "ui/shell/widgets/widgets.hpp"

namespace ke::ui {
namespace {

// Keeps the prepared text alive for the call; most labels need no copy.
struct Prepared {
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

void label(std::string_view text, float size, std::optional<Color> color) {
  Prepared p(text);
  ImGui::PushFont(font(size));
  if (color) ImGui::PushStyleColor(ImGuiCol_Text, u32(*color));
  ImGui::TextUnformatted(p.begin(), p.end());
  if (color) ImGui::PopStyleColor();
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
  return f->CalcTextSizeA(f->FontSize, FLT_MAX, 0.0f, p.begin(), p.end());
}

void draw_text(ImDrawList *list, ImVec2 pos, std::string_view text, float size, Color color) {
  Prepared p(text);
  ImFont *f = font(size);
  list->AddText(f, f->FontSize, pos, u32(color), p.begin(), p.end());
}

bool button(std::string_view text, ImVec2 size) {
  Prepared p(text);
  bool clicked = ImGui::Button(std::string(p.view).c_str(), size);
  hand_cursor_on_hover();
  return clicked;
}

bool small_button(std::string_view text) {
  Prepared p(text);
  bool clicked = ImGui::SmallButton(std::string(p.view).c_str());
  hand_cursor_on_hover();
  return clicked;
}

void hover_text(std::string_view text) {
  if (!ImGui::IsItemHovered()) return;
  if (GImGui->HoveredIdTimer < current_style().tooltip_delay &&
      GImGui->HoveredIdNotActiveTimer < current_style().tooltip_delay)
    return;
  Prepared p(text);
  ImGui::BeginTooltip();
  ImGui::TextUnformatted(p.begin(), p.end());
  ImGui::EndTooltip();
}

void hand_cursor_on_hover() {
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
}

} // namespace ke::ui
