// Page headers, tab strips, badges, the Microsoft logo, the player's head, scroll
// columns and the report text view.
#include <imgui.h>
#include <imgui_internal.h>

#include "gpu/gpu.hpp"
#include "i18n/i18n.hpp"
#include "ui/shell/fonts.hpp"
#include "ui/shell/theme.hpp"
#include "ui/shell/widgets/widgets.hpp"

namespace ke::ui {

void page_header(std::string_view title, std::string_view subtitle) {
  // The title is 28 points, the subtitle 14 points and shown only when non-empty, and a 10-point
  // gap follows either way.
  label_strong(title, 28);
  if (!subtitle.empty()) label_weak(subtitle, 14);
  ImGui::Dummy(ImVec2(0, 10));
}

bool show_tab_strip(const std::vector<TabItem> &tabs, std::uint8_t &selected, Color accent) {
  bool changed = false;
  // The strip sits in a frame with a faint black fill, 3-point margins and rounding 10; `changed`
  // is set only by tab_strip.
  begin_frame(frame_style(black_alpha(60), 3, 10));
  tab_strip(tabs, selected, accent, changed);
  end_frame();
  return changed;
}

void tab_strip(const std::vector<TabItem> &tabs, std::uint8_t &selected, Color accent, bool &changed) {
  // Tabs are 2 points apart horizontally; the vertical spacing is kept as it is.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2, ImGui::GetStyle().ItemSpacing.y));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 8);
  ImGui::PushFont(font(13.5f));
  // Frame height 28: padding around the 13.5-point text.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, (28 - 13.5f) / 2));
  bool first = true;
  for (const TabItem &tab : tabs) {
    if (!first) ImGui::SameLine();
    first = false;
    // The ID comes from the tab's value, so two tabs with the same label stay distinct, but the
    // values must differ from each other.
    ImGui::PushID(tab.value);
    bool current = tab.value == selected;
    std::string text = prepare_text(tab.label);
    // The current tab is filled with the accent in every button state, with white text, and its
    // click is ignored, so selecting it again reports no change.
    if (current) {
      ImGui::PushStyleColor(ImGuiCol_Text, u32({255, 255, 255, 255}));
      ImGui::PushStyleColor(ImGuiCol_Button, u32(accent));
      ImGui::PushStyleColor(ImGuiCol_ButtonHovered, u32(accent));
      ImGui::PushStyleColor(ImGuiCol_ButtonActive, u32(accent));
      ImGui::Button(text.c_str());
      ImGui::PopStyleColor(4);
    } else {
      ImGui::PushStyleColor(ImGuiCol_Text, u32(current_style().weak_text));
      ImGui::PushStyleColor(ImGuiCol_Button, 0);
      bool clicked = ImGui::Button(text.c_str());
      ImGui::PopStyleColor(2);
      hand_cursor_on_hover();
      // A press switches tabs before the button is released.
      if (clicked || (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left))) {
        selected = tab.value;
        changed = true;
      }
    }
    ImGui::PopID();
  }
  // This pops FramePadding, then the font, then FrameRounding and ItemSpacing, the reverse of the
  // order they were pushed.
  ImGui::PopStyleVar();
  ImGui::PopFont();
  ImGui::PopStyleVar(2);
}

std::vector<TabItem> content_kind_labels(const std::vector<std::uint8_t> &kinds) {
  static constexpr const char *kKeys[] = {"mods.kind_mods", "mods.kind_modpacks", "mods.kind_shaders",
                                          "mods.kind_resourcepacks", "mods.kind_datapacks"};
  std::vector<TabItem> tabs;
  for (std::uint8_t k : kinds)
    if (k < std::size(kKeys)) tabs.push_back({k, tr(kKeys[k])});
  return tabs;
}

void badge(std::string_view text, Color fill, Color text_color) {
  // The single margin of 0 is replaced by 8 points at the sides and 2 at top and bottom; rounding
  // 20 makes the badge a pill.
  FrameStyle s = frame_style(fill, 0, 20);
  s.margin_left = s.margin_right = 8;
  s.margin_top = s.margin_bottom = 2;
  begin_frame(s);
  badge_label(text, text_color);
  end_frame();
}

void badge_label(std::string_view text, Color text_color) { label(text, 12, text_color); }

void microsoft_logo(float size) {
  ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(size, size));
  // Each square is half the size less 1, and the second row and column start 2 points further on.
  // With size 20, the squares are 9 wide and start at 0 and 11.
  float s = size / 2 - 1;
  ImDrawList *list = ImGui::GetWindowDrawList();
  auto square = [&](float x, float y, Color c) {
    list->AddRectFilled(ImVec2(p.x + x, p.y + y), ImVec2(p.x + x + s, p.y + y + s), u32(c));
  };
  square(0, 0, {242, 80, 34, 255});
  square(s + 2, 0, {127, 186, 0, 255});
  square(0, s + 2, {0, 164, 239, 255});
  square(s + 2, s + 2, {255, 185, 0, 255});
}

void skin_head(const gpu::Texture *texture, float size) {
  ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(size, size));
  ImVec2 q(p.x + size, p.y + size);
  ImDrawList *list = ImGui::GetWindowDrawList();
  // With no texture or a zero size, a grey rounded square is drawn with a "?" centred in it at
  // half the size.
  if (!texture || texture->width <= 0 || texture->height <= 0) {
    list->AddRectFilled(p, q, u32({60, 60, 60, 255}), 6);
    ImVec2 t = text_size("?", size / 2);
    draw_text(list, ImVec2(p.x + (size - t.x) / 2, p.y + (size - t.y) / 2), "?", size / 2, {200, 200, 200, 255});
    return;
  }
  float w = static_cast<float>(texture->width);
  float h = static_cast<float>(texture->height);
  // The draw list carries the texture pointer itself as its texture id, so const is cast away only
  // to form that id.
  auto id = static_cast<ImTextureID>(const_cast<gpu::Texture *>(texture));
  // Texture coordinates are texel positions divided by the texture's size, so the same 8×8 squares
  // are found at any size. On a 64×64 texture the first square spans u 0.125 to 0.25, and the
  // square from x 40 is drawn over it.
  list->AddImage(id, p, q, ImVec2(8 / w, 8 / h), ImVec2(16 / w, 16 / h));
  list->AddImage(id, p, q, ImVec2(40 / w, 8 / h), ImVec2(48 / w, 16 / h));
}

// The profiles are returned by value, as a copy.
std::vector<Profile> clone_profiles(const std::vector<Profile> &profiles) { return profiles; }

void scroll_column(const char *id, const std::function<void()> &body) {
  ImGui::BeginChild(id, ImVec2(0, 0), false);
  body();
  ImGui::EndChild();
}

void report_text_view(float height, const std::string &text) {
  // The area is at least 120 points high and as wide as the innermost frame leaves. Long lines are
  // not wrapped; the horizontal scrollbar reaches them.
  ImGui::BeginChild("report-text", ImVec2(frame_available_width(), std::max(height, 120.0f)), false,
                    ImGuiWindowFlags_HorizontalScrollbar);
  ImGui::PushFont(mono_font(11.5f));
  // The begin and end pointers print the text as it is, with no format characters interpreted.
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopFont();
  ImGui::EndChild();
}

} // namespace ke::ui
