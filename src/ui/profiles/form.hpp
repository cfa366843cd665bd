#pragma once
// Pieces shared by the new-profile form and the profile editor.

#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "i18n/i18n.hpp"
#include "ui/shell/colors.hpp"
#include "ui/shell/widgets/widgets.hpp"

namespace ke::ui {

// A new row of a two-column form: the translated label, then the control's cell.
inline void form_label(std::string_view key) {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ImGui::AlignTextToFramePadding();
  label(tr(key));
  ImGui::TableNextColumn();
}

// A button in a fill colour with white text, or the plain button without one.
inline bool filled_button(const std::string &text, std::optional<Color> fill, bool enabled) {
  if (fill) {
    ImGui::PushStyleColor(ImGuiCol_Button, u32(*fill));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, u32(scaled_all(*fill, 0.9f)));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, u32(scaled_all(*fill, 0.8f)));
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32_WHITE);
  }
  begin_disabled(!enabled); // after the fill, so that the fill is dimmed too
  bool clicked = button(text);
  end_disabled();
  if (fill) ImGui::PopStyleColor(4);
  return clicked;
}

} // namespace ke::ui
