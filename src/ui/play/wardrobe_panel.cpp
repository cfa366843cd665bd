// The wardrobe card in the Play page's right column: title and tabs, the player
// preview over its halo, and the open tab.
#include <imgui_internal.h>

#include "i18n/i18n.hpp"
#include "ui/play/play.hpp"
#include "ui/shell/widgets/widgets.hpp"
#include "ui/skin/skin.hpp"

namespace ke::ui {
namespace {

void wardrobe_tabs(WardrobeState &w, Color accent) {
  std::uint8_t tab = std::uint8_t(w.tab);
  // Laid out from the right end, Capes first: the row reads Skins, Capes.
  if (!show_tab_strip({{std::uint8_t(WardrobeTab::Skins), tr("wardrobe.skins")},
                       {std::uint8_t(WardrobeTab::Capes), tr("wardrobe.capes")}},
                      tab, accent))
    return;
  w.tab = WardrobeTab(tab);
  w.yaw = w.tab == WardrobeTab::Capes ? 3.5415928f : 0.5f;
}

void wardrobe_header(WardrobeState &w, Color accent) {
  ImGui::AlignTextToFramePadding();
  label_strong(tr("wardrobe.title"), 19);
  // The strip sits at the right end of the title row.
  ImGui::SameLine();
  const std::string capes = tr("wardrobe.capes"), skins = tr("wardrobe.skins");
  const float strip =
      text_size(capes, 13.5f).x + text_size(skins, 13.5f).x + 4 * ImGui::GetStyle().FramePadding.x + 2 + 6;
  const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - strip));
  wardrobe_tabs(w, accent);
}

std::optional<PreviewTexture> preview_of(const WardrobeTexture *texture) {
  if (!texture || !texture->texture) return std::nullopt;
  return PreviewTexture{texture->texture, texture->width, texture->height};
}

void wardrobe_body(App &app, Color accent) {
  WardrobeState &w = app.wardrobe;
  const float width = ImGui::GetContentRegionAvail().x;
  wardrobe_header(w, accent);

  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 size(width, 330);
  ImDrawList *list = ImGui::GetWindowDrawList();
  list->PushClipRect(min, ImVec2(min.x + size.x, min.y + size.y), true);
  const ImVec2 centre(min.x + size.x / 2, min.y + size.y / 2 - 10);
  const Color halo = scaled_all(accent, 0.035f);
  for (int i = 0; i < 10; ++i) list->AddCircleFilled(centre, 150.0f - 13.0f * float(i), u32(halo), 64);
  list->PopClipRect();

  const CapeChoice applied = applied_cape(w, app.mc_profile, load_active_cape());
  const CapeChoice highlighted = w.selected_cape.value_or(applied);
  PreviewSkin skin = preview_skin(w);
  std::optional<PreviewTexture> cape;
  if (auto shown = wardrobe_texture(w, highlighted, ImGui::GetTime()))
    cape = PreviewTexture{shown->texture, shown->width, shown->height};
  float yaw = w.yaw, pitch = w.pitch;
  draw_player_preview(app, size, preview_of(skin.texture), skin.slim, cape, yaw, pitch);
  w.yaw = yaw, w.pitch = pitch;

  label_weak(tr("wardrobe.drag_hint"), 11.5f);
  ImGui::Dummy(ImVec2(0, 6 - ImGui::GetStyle().ItemSpacing.y));
  if (w.tab == WardrobeTab::Capes)
    capes_tab(app, accent, highlighted, applied);
  else
    skins_tab(app, accent);
}

} // namespace

void wardrobe_window(App &app) {
  wardrobe_pump(app.wardrobe, wardrobe_context(app));
  const Color accent = opaque(app.settings.theme.accent);
  FrameStyle style = frame_style(opaque(app.settings.theme.panel), 16, 14);
  style.stroke_width = 1;
  style.stroke = Color{56, 56, 56, 10};
  style.full_width = true;
  begin_frame(style);
  // The frame's content ends at its right margin: every width the body asks for
  // (title row, preview, wrapping tiles, wrapped text) stops there.
  ImGuiWindow *window = ImGui::GetCurrentWindow();
  const ImRect content = window->ContentRegionRect, work = window->WorkRect;
  window->ContentRegionRect.Max.x -= style.margin_right;
  window->WorkRect.Max.x -= style.margin_right;
  wardrobe_body(app, accent);
  window->ContentRegionRect = content;
  window->WorkRect = work;
  end_frame();
}

} // namespace ke::ui
