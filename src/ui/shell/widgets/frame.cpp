// Framed areas: a fill, margins, rounding and an optional stroke and shadow drawn
// behind whatever the caller lays out between begin_frame and end_frame.
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <vector>

#include "ui/shell/widgets/widgets.hpp"

namespace ke::ui {
namespace {

struct OpenFrame {
  FrameStyle style;
  ImVec2 start;
  float right_edge;
  ImDrawListSplitter splitter;
};
// Frames nest; each keeps its own draw-list splitter, which must never be copied.
std::vector<std::unique_ptr<OpenFrame>> open_frames;

void draw_shadow(ImDrawList *list, ImVec2 min, ImVec2 max, float rounding) {
  // Offset (0, 6), blur 24: a few widening layers of faint black.
  constexpr int kLayers = 8;
  for (int i = kLayers; i >= 1; --i) {
    float grow = 24.0f * i / kLayers;
    auto alpha = static_cast<std::uint8_t>(120.0f / (kLayers * 1.6f));
    list->AddRectFilled(ImVec2(min.x - grow / 2, min.y + 6 - grow / 2), ImVec2(max.x + grow / 2, max.y + 6 + grow / 2),
                        u32(black_alpha(alpha)), rounding + grow / 2);
  }
}

} // namespace

FrameStyle frame_style(Color fill, float margin, float rounding) {
  FrameStyle s;
  s.fill = fill;
  s.margin_left = s.margin_right = s.margin_top = s.margin_bottom = margin;
  s.rounding = rounding;
  return s;
}

FrameStyle card_frame_style(Color panel) {
  FrameStyle s = frame_style(panel, 16, 14);
  s.stroke_width = 1;
  s.stroke = premul(56, 56, 56, 10);
  s.full_width = true;
  return s;
}

void begin_frame(const FrameStyle &style) {
  open_frames.push_back(std::make_unique<OpenFrame>());
  OpenFrame &f = *open_frames.back();
  f.style = style;
  f.start = ImGui::GetCursorScreenPos();
  f.right_edge = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  f.splitter.Split(ImGui::GetWindowDrawList(), 2);
  f.splitter.SetCurrentChannel(ImGui::GetWindowDrawList(), 1);
  ImGui::SetCursorScreenPos(ImVec2(f.start.x + style.margin_left, f.start.y + style.margin_top));
  ImGui::BeginGroup();
  if (style.full_width) ImGui::PushItemWidth(f.right_edge - f.start.x - style.margin_left - style.margin_right);
}

float frame_available_width() {
  if (open_frames.empty()) return ImGui::GetContentRegionAvail().x;
  const OpenFrame &f = *open_frames.back();
  return std::max(f.right_edge - f.style.margin_right - ImGui::GetCursorScreenPos().x, 0.0f);
}

void frame_separator() {
  ImGuiWindow *window = ImGui::GetCurrentWindow();
  const ImVec2 at = window->DC.CursorPos;
  const float width = frame_available_width();
  ImGui::ItemSize(ImVec2(0, 0));
  window->DrawList->AddLine(at, ImVec2(at.x + width, at.y), ImGui::GetColorU32(ImGuiCol_Separator));
}

ImRect end_frame() {
  std::unique_ptr<OpenFrame> owned = std::move(open_frames.back());
  open_frames.pop_back();
  OpenFrame &f = *owned;
  const FrameStyle &s = f.style;
  if (s.full_width) ImGui::PopItemWidth();
  ImGui::EndGroup();
  ImVec2 content_max = ImGui::GetItemRectMax();
  ImVec2 max(content_max.x + s.margin_right, content_max.y + s.margin_bottom);
  // A full-width frame ends at its right edge: content that reaches further (a row
  // spanning the window) must not carry the fill and the border past the card.
  if (s.full_width) max.x = f.right_edge;
  ImRect rect(f.start, max);
  ImDrawList *list = ImGui::GetWindowDrawList();
  f.splitter.SetCurrentChannel(list, 0);
  if (s.shadow) draw_shadow(list, rect.Min, rect.Max, s.rounding);
  if (s.fill.a) list->AddRectFilled(rect.Min, rect.Max, u32(s.fill), s.rounding);
  if (s.stroke_width > 0 && s.stroke.a) list->AddRect(rect.Min, rect.Max, u32(s.stroke), s.rounding, 0, s.stroke_width);
  f.splitter.Merge(list);
  ImGui::SetCursorScreenPos(rect.Min);
  ImGui::Dummy(rect.GetSize());
  return rect;
}

} // namespace ke::ui
