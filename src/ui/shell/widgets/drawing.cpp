// Small drawing helpers the toolkit does not have.
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "ui/shell/widgets/widgets.hpp"

namespace ke::ui {

void spinner(float size, Color color) {
  ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(size, size));
  // The radius is 2 points inside the reserved square, so the 3-point stroke stays within the
  // Dummy's room.
  float radius = size / 2 - 2;
  ImVec2 center(p.x + size / 2, p.y + size / 2);
  auto t = static_cast<float>(ImGui::GetTime());
  // The start angle turns 6 radians per second. The arc spans three quarters of a circle (1.5π) in
  // 24 segments, which is 25 points because the loop includes the end.
  float start = t * 6.0f;
  ImDrawList *list = ImGui::GetWindowDrawList();
  list->PathClear();
  constexpr int kSegments = 24;
  for (int i = 0; i <= kSegments; ++i) {
    float a = start + i * (IM_PI * 1.5f) / kSegments;
    list->PathLineTo(ImVec2(center.x + std::cos(a) * radius, center.y + std::sin(a) * radius));
  }
  // Flags 0 leave the path open, so the arc is not closed back to its start.
  list->PathStroke(u32(color), 0, 3.0f);
}

void fill_ellipse(ImDrawList *list, ImVec2 center, ImVec2 radii, Color color, int segments) {
  list->PathClear();
  for (int i = 0; i < segments; ++i) {
    // The loop stops before 2π because PathFillConvex closes the polygon itself.
    float a = 2 * IM_PI * i / segments;
    list->PathLineTo(ImVec2(center.x + std::cos(a) * radii.x, center.y + std::sin(a) * radii.y));
  }
  list->PathFillConvex(u32(color));
}

void wrap_before(float item_width) {
  float used = ImGui::GetCursorScreenPos().x - ImGui::GetWindowPos().x;
  float limit = ImGui::GetWindowContentRegionMax().x;
  // A new line starts only when something already sits on this one, meaning the cursor is past the
  // left padding with a 0.5 tolerance. An item wider than the window at the start of a line stays
  // where it is.
  if (used > ImGui::GetStyle().WindowPadding.x + 0.5f && used + item_width > limit) ImGui::NewLine();
}

float display_scale() {
  if (!ImGui::GetCurrentContext()) return 1;
  const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
  return std::max({1.0f, scale.x, scale.y});
}

int points_to_pixels(float points, float scale) {
  // 40 points at scale 1.5 give 60. Subtracting 1e-3 keeps float noise such as 60.0001 from
  // rounding up to 61. Scales below 1 count as 1, and the result is at least 1.
  return std::max(1, int(std::ceil(points * std::max(scale, 1.0f) - 1e-3f)));
}

} // namespace ke::ui
