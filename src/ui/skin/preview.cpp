// The player preview: the model's faces as textured quads over a ground shadow.
#include <algorithm>

#include "ui/shell/widgets/widgets.hpp"
#include "ui/skin/skin.hpp"

namespace ke::ui {

// Draws a turntable of the player model. Dragging inside the box turns it, and otherwise it spins
// by itself. `yaw` and `pitch` belong to the caller and are changed in place, so the angle carries
// over from frame to frame.
void draw_player_preview(App &app, ImVec2 size, const std::optional<PreviewTexture> &skin, bool slim,
                         const std::optional<PreviewTexture> &cape, float &yaw, float &pitch) {
  ImVec2 min = ImGui::GetCursorScreenPos();
  // The invisible button claims the whole box, so hover and drag are tracked for this area alone.
  // `min` is read before the button moves the cursor.
  ImGui::InvisibleButton("player-preview", size);
  if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  const ImGuiIO &io = ImGui::GetIO();
  if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f)) {
    yaw += io.MouseDelta.x * 0.012f;
    // Horizontal drag turns yaw without limit. Pitch is held between -0.6 and 0.6, so a 100-point
    // drag down adds 0.8 but stops at 0.6.
    pitch = std::clamp(pitch + io.MouseDelta.y * 0.008f, -0.6f, 0.6f);
  } else {
    // The idle spin is 0.35 per second of frame time. The step is capped at 0.05 s, so a 0.5 s
    // stall turns the model by 0.0175, not 0.175.
    yaw += std::min(io.DeltaTime, 0.05f) * 0.35f;
    // The next frame comes at the window's animation pace; the turn follows the
    // frame's time step, so its speed does not depend on that pace.
    if (app.ctx.repaint_after) app.ctx.repaint_after(0);
  }
  ImVec2 max(min.x + size.x, min.y + size.y);
  ImDrawList *list = ImGui::GetWindowDrawList();
  list->PushClipRect(min, max, true);
  // The shadow is drawn first, near the bottom edge, so the model's quads cover it.
  fill_ellipse(list, ImVec2((min.x + max.x) / 2, max.y - 0.06f * size.y), ImVec2(0.22f * size.x, 0.025f * size.y),
               Color{0, 0, 0, 90});
  // Without a skin texture only a grey ellipsis is shown. The clip rect pushed above must be
  // popped before this early return.
  if (!skin || !skin->texture) {
    ImVec2 t = text_size("…", 30);
    draw_text(list, ImVec2((min.x + max.x - t.x) / 2, (min.y + max.y - t.y) / 2), "…", 30, {160, 160, 160, 255});
    list->PopClipRect();
    return;
  }
  std::optional<std::array<float, 2>> cape_size;
  // A cape counts only with a texture and a nonzero width and height. Otherwise `cape_size` stays
  // empty and is passed as such.
  if (cape && cape->texture && cape->width && cape->height) cape_size = {{float(cape->width), float(cape->height)}};
  auto faces = build_preview_faces({min.x, min.y, size.x, size.y}, {float(skin->width), float(skin->height)}, slim,
                                   cape_size, yaw, pitch);
  for (const PreviewQuad &f : faces) {
    // Texture index 0 draws with the skin, and any other index with the cape.
    ImTextureID id = f.texture == 0 ? texture_id(skin->texture) : texture_id(cape->texture);
    auto v = [&](int i) { return ImVec2(f.screen[i][0], f.screen[i][1]); };
    auto uv = [&](int i) { return ImVec2(f.uv[i][0], f.uv[i][1]); };
    // The quad's grey value tints its texture evenly, as the face's shading.
    list->AddImageQuad(id, v(0), v(1), v(2), v(3), uv(0), uv(1), uv(2), uv(3), IM_COL32(f.grey, f.grey, f.grey, 255));
  }
  list->PopClipRect();
}

} // namespace ke::ui
