// The wardrobe tile with its delete badge, the add tile, the cape thumbnail and
// the delete confirmation window.
#include <imgui_internal.h>

#include <cfloat>

#include "i18n/i18n.hpp"
#include "ui/profiles/form.hpp"
#include "ui/shell/fonts.hpp"
#include "ui/shell/widgets/widgets.hpp"
#include "ui/skin/skin.hpp"

namespace ke::ui {
namespace {

const ImVec2 kTile(70, 84);

ImVec2 offset(ImVec2 p, float dx, float dy) { return ImVec2(p.x + dx, p.y + dy); }

struct TileFrame {
  ImRect rect;
  bool hovered = false;
};

bool pointer_over(const ImRect &rect) {
  // Still true while the badge is held down, so that it lives until its release.
  return ImGui::IsMouseHoveringRect(rect.Min, rect.Max) &&
         ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
}

// Background, outline and the click area of one tile.
TileFrame tile_frame(bool selected, Color accent, bool &clicked) {
  // The rectangle is taken from the cursor before `InvisibleButton` advances it.
  ImVec2 p = ImGui::GetCursorScreenPos();
  TileFrame f{ImRect(p, ImVec2(p.x + kTile.x, p.y + kTile.y)), false};
  clicked = ImGui::InvisibleButton("tile", kTile);
  f.hovered = pointer_over(f.rect);
  ImDrawList *list = ImGui::GetWindowDrawList();
  // Selected tiles are filled with the accent passed through `scaled_all` at 0.3. Hovered tiles
  // get a faint grey, and all others translucent black.
  Color fill = selected ? scaled_all(accent, 0.3f) : f.hovered ? Color{71, 71, 71, 16} : Color{0, 0, 0, 50};
  list->AddRectFilled(f.rect.Min, f.rect.Max, u32(fill), 12);
  // The 1.5-wide outline is inset by 0.75, half its width, so the stroke stays inside the tile's
  // rectangle.
  if (selected)
    list->AddRect(offset(f.rect.Min, 0.75f, 0.75f), offset(f.rect.Max, -0.75f, -0.75f), u32(accent), 12, 0, 1.5f);
  if (f.hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    // The hover outline appears only on unselected tiles, inset by 0.5 for its 1.0 width.
    if (!selected)
      list->AddRect(offset(f.rect.Min, 0.5f, 0.5f), offset(f.rect.Max, -0.5f, -0.5f), u32(scaled_all(accent, 0.8f)), 12,
                    0, 1.0f);
  }
  return f;
}

// The confirmation window: centred, titled, without a close control.
void confirmation_window(std::string_view title, const std::function<void()> &body) {
  const ImGuiViewport *viewport = ImGui::GetMainViewport();
  // The 0.5, 0.5 pivot puts the window's centre, not its corner, on the viewport centre in every
  // frame.
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSizeConstraints(ImVec2(280, 0), ImVec2(460, FLT_MAX));
  // The text after "##" is hidden but is part of the window's id, so this window's state is kept
  // apart from any other window with the same title.
  const std::string name = prepare_text(title) + "##wardrobe-confirm";
  // A null `p_open` means the window has no close control, so only the body's buttons close it.
  if (ImGui::Begin(name.c_str(), nullptr,
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize))
    body();
  // `End` is called whatever `Begin` returned, as ImGui requires.
  ImGui::End();
}

} // namespace

// The right edge is fixed when the row is built. The spacing pushed here is popped by the
// destructor, so a `TileRow` must end in the scope and window where it began.
TileRow::TileRow() : right_(ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 8));
}

TileRow::~TileRow() { ImGui::PopStyleVar(); }

void TileRow::next() {
  // The first tile starts where the cursor already is, without `SameLine`.
  if (first_) {
    first_ = false;
    return;
  }
  ImGui::SameLine();
  // The row wraps when the next tile would cross the right edge, with 0.5 of slack for rounding.
  // With the edge at 300, a cursor at 231 gives 301, which is more than 300.5, so a new line
  // starts.
  if (ImGui::GetCursorScreenPos().x + kTile.x > right_ + 0.5f) ImGui::NewLine();
}

void centre_next(float width) {
  float avail = ImGui::GetContentRegionAvail().x;
  // Negative spare room is clamped to zero, so an item wider than the space starts at the left.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (avail - width) / 2));
}

void tile_label(std::string_view text, float size, std::optional<Color> color) {
  centre_next(text_size(text, size).x);
  label(text, size, color);
}

TileClicks wardrobe_tile(const std::string &id, bool selected, Color accent, const std::function<void()> &content,
                         std::optional<std::string_view> badge_tag, std::string_view badge_tooltip) {
  TileClicks clicks;
  ImGui::PushID(id.c_str());
  ImGui::BeginGroup();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  // The badge is centred 11 points in from the tile's top-right corner, and its 18×18 button spans
  // that centre ±9.
  const ImVec2 centre(start.x + kTile.x - 11, start.y + 11);
  // The badge is submitted before the tile, so that the pointer over it belongs to
  // the badge and a click on it never chooses the tile.
  bool badge_shown = badge_tag && pointer_over(ImRect(start, offset(start, kTile.x, kTile.y)));
  bool badge_hovered = false;
  if (badge_shown) {
    ImGui::SetCursorScreenPos(offset(centre, -9, -9));
    // The tag is part of the badge's id, so badges of different kinds on tiles with the same id
    // stay distinct.
    ImGui::PushID(badge_tag->data(), badge_tag->data() + badge_tag->size());
    clicks.badge = ImGui::InvisibleButton("badge", ImVec2(18, 18));
    badge_hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    // The cursor goes back to `start` so the tile frame is laid out at the tile's own position,
    // not after the badge.
    ImGui::SetCursorScreenPos(start);
  }
  TileFrame f = tile_frame(selected, accent, clicks.tile);
  // The position after the tile button is restored at the end, so the content child and the badge
  // do not change the layout that follows.
  ImVec2 after = ImGui::GetCursorScreenPos();

  // The content sits in the tile shrunk by 6 on every side.
  ImGui::SetCursorScreenPos(offset(f.rect.Min, 6, 6));
  ImGui::PushClipRect(f.rect.Min, f.rect.Max, true);
  ImGui::BeginGroup();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 4));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  // The child is 58×72, the tile minus 6 on each side. `NoInputs` leaves clicks to the tile button
  // beneath it.
  ImGui::BeginChild("content", ImVec2(kTile.x - 12, kTile.y - 12), false,
                    ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoInputs);
  content();
  ImGui::EndChild();
  // This pops both the item spacing and the window padding pushed before the child.
  ImGui::PopStyleVar(2);
  ImGui::EndGroup();
  ImGui::PopClipRect();

  if (badge_tag) {
    if (badge_shown) {
      ImDrawList *list = ImGui::GetWindowDrawList();
      list->AddCircleFilled(centre, 9, u32(badge_hovered ? Color{220, 70, 70, 255} : Color{0, 0, 0, 150}));
      ImVec2 t = text_size("✖", 10);
      draw_text(list, offset(centre, -t.x / 2, -t.y / 2), "✖", 10, {255, 255, 255, 255});
      if (badge_hovered) {
        ImGui::BeginTooltip();
        label(badge_tooltip);
        ImGui::EndTooltip();
      }
    }
    // A right-button release over the tile opens its menu. Only tiles with a badge tag get this
    // menu.
    if (f.hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) ImGui::OpenPopup("tile-menu");
    if (ImGui::BeginPopup("tile-menu")) {
      if (button("🗑 " + tr("common.delete"))) {
        clicks.menu_delete = true;
        ImGui::CloseCurrentPopup();
      }
      ImGui::EndPopup();
    }
  }
  ImGui::SetCursorScreenPos(after);
  ImGui::EndGroup();
  ImGui::PopID();
  // A badge click is a delete request, never a choice.
  if (clicks.badge) clicks.tile = false;
  return clicks;
}

bool add_tile(const char *id, Color accent) {
  // The add tile is never selected and has no badge or menu, so only its tile click is returned.
  bool clicked = wardrobe_tile(id, false, accent, [&] {
                   ImGui::Dummy(ImVec2(0, 8 - ImGui::GetStyle().ItemSpacing.y));
                   tile_label("+", 28, accent);
                   tile_label(tr("wardrobe.add"), 11.5f);
                 }).tile;
  return clicked;
}

void draw_cape_thumbnail(const std::optional<PreviewTexture> &cape, float w, float h) {
  centre_next(w);
  ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(w, h));
  ImDrawList *list = ImGui::GetWindowDrawList();
  const ImVec2 c(p.x + w / 2, p.y + h / 2);
  list->PushClipRect(p, ImVec2(p.x + w, p.y + h), true);
  // A cape that is missing, has no texture or has a zero dimension is shown as a grey circle with
  // a slash.
  if (!cape || !cape->texture || !cape->width || !cape->height) {
    const float r = 0.22f * h;
    const ImU32 grey = u32({160, 160, 160, 255});
    list->AddCircle(c, r, grey, 0, 2);
    list->AddLine(ImVec2(c.x - 0.7f * r, c.y + 0.7f * r), ImVec2(c.x + 0.7f * r, c.y - 0.7f * r), grey, 2);
  } else {
    // `s` is the texture's pixels per unit of a 64-unit-wide layout. The front spans units (1,1)
    // to (11,17), so a 128×64 cape gives s = 2 and UVs from (2/128, 2/64) to (22/128, 34/64).
    const float W = float(cape->width), H = float(cape->height), s = W / 64;
    // The drawn width keeps the front's 10:16 shape at the box height `h`.
    const float fw = 10 * h / 16;
    list->AddImage(texture_id(cape->texture), ImVec2(c.x - fw / 2, p.y), ImVec2(c.x + fw / 2, p.y + h),
                   ImVec2(s / W, s / H), ImVec2(11 * s / W, 17 * s / H));
  }
  list->PopClipRect();
}

void delete_confirmation(std::string_view title, const std::string &question, std::optional<fs::path> &pending,
                         const std::function<void()> &remove) {
  confirmation_window(title, [&] {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 420);
    label(question);
    ImGui::PopTextWrapPos();
    // `remove` runs before `pending` is cleared. Both buttons clear `pending`, and that closes the
    // window from the next frame on.
    if (filled_button(tr("common.delete"), Color{200, 60, 60, 255}, true)) {
      remove();
      pending.reset();
    }
    ImGui::SameLine();
    if (button(tr("common.cancel"))) pending.reset();
  });
}

} // namespace ke::ui
