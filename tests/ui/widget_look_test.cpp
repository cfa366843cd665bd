// How widgets look: display sizes (above 28 points) drawn at their size, and
// disabled widgets dimmed (darker, not see-through) under premultiplied blending.
#include <imgui.h>

#include <functional>

#include "core/text.hpp"
#include "headless.hpp"
#include "ui/shell/theme.hpp"
#include "ui/shell/widgets/widgets.hpp"

namespace ke::test {
namespace {

using WidgetLook = HeadlessFrames;

TEST_F(WidgetLook, display_sizes_are_drawn_at_their_size) {
  const float base = ui::text_size("Kelvane", 14).x;
  for (float size : {28.0f, 40.0f, 50.0f, 67.5f}) {
    const float expected = base * size / 14;
    EXPECT_NEAR(ui::text_size("Kelvane", size).x, expected, expected * 0.03f) << size;
    // A label takes the room of its size.
    ImGui::NewFrame();
    ImGui::Begin("t");
    ui::label("Kelvane", size);
    const ImVec2 drawn = ImGui::GetItemRectSize();
    ImGui::End();
    ImGui::Render();
    EXPECT_NEAR(drawn.x, expected, expected * 0.03f) << size;
  }
}

TEST_F(WidgetLook, a_long_text_ends_with_an_ellipsis_inside_its_width) {
  struct Case {
    std::string text;
    bool shortened;
  };
  const Case cases[] = {{"Short", false},
                        {"A profile name far too long for one tile of the Profiles page", true},
                        {"Größenwahnsinnige Überlänge ÄÖÜ äöü ß Größenwahnsinnige Überlänge", true}};
  for (const Case &c : cases) {
    const std::string fitted = ui::fit_with_ellipsis(c.text, 15, 172);
    EXPECT_LE(ui::text_size(fitted, 15).x, 172) << c.text;
    if (!c.shortened) {
      EXPECT_EQ(fitted, c.text);
      continue;
    }
    ASSERT_TRUE(fitted.ends_with("\u2026")) << fitted;
    const std::string kept = fitted.substr(0, fitted.size() - std::string("\u2026").size());
    EXPECT_TRUE(c.text.starts_with(kept)) << fitted;
    EXPECT_TRUE(text::is_valid_utf8(fitted)) << fitted;
  }
}

// The colour of the first vertex a button draws: its frame.
ImU32 button_frame_colour(bool disabled) {
  ImGui::NewFrame();
  ImGui::Begin("b");
  ImDrawList *list = ImGui::GetWindowDrawList();
  const int before = list->VtxBuffer.Size;
  ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(120, 80, 200, 255));
  ui::begin_disabled(disabled);
  ui::button("Create");
  ui::end_disabled();
  ImGui::PopStyleColor();
  const ImU32 colour = list->VtxBuffer[before].col;
  ImGui::End();
  ImGui::Render();
  return colour;
}

TEST_F(WidgetLook, a_disabled_button_is_darker_and_as_opaque_as_an_enabled_one) {
  const ImU32 enabled = button_frame_colour(false);
  const ImU32 disabled = button_frame_colour(true);
  auto channel = [](ImU32 c, int shift) { return (c >> shift) & 0xFF; };
  EXPECT_EQ(channel(disabled, IM_COL32_A_SHIFT), channel(enabled, IM_COL32_A_SHIFT));
  for (int shift : {IM_COL32_R_SHIFT, IM_COL32_G_SHIFT, IM_COL32_B_SHIFT})
    EXPECT_LT(channel(disabled, shift), channel(enabled, shift)) << shift;
  // The style is back to the enabled colours afterwards.
  EXPECT_EQ(button_frame_colour(false), enabled);
}

// Whether drawing the widget put a vertex of this colour into the window's list.
bool draws_colour(const std::function<void()> &widget, ImU32 colour) {
  ImGui::NewFrame();
  ImGui::Begin("w");
  ImDrawList *list = ImGui::GetWindowDrawList();
  const int before = list->VtxBuffer.Size;
  widget();
  bool found = false;
  for (int i = before; i < list->VtxBuffer.Size; ++i) found = found || list->VtxBuffer[i].col == colour;
  ImGui::End();
  ImGui::Render();
  return found;
}

TEST_F(WidgetLook, check_boxes_and_radio_buttons_are_outlined_in_the_themes_colour_at_rest) {
  for (bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    Theme theme;
    theme.dark = dark;
    ui::apply_theme(theme);
    const ImU32 outline = ui::u32(ui::theme_style(theme).inactive.stroke);
    bool ticked = false;
    EXPECT_TRUE(draws_colour([&] { ui::checkbox("Storage", &ticked); }, outline));
    EXPECT_TRUE(draws_colour([&] { ui::radio_button("Fabric", false); }, outline));
    // Only these two gain the outline; a button keeps its look.
    EXPECT_FALSE(draws_colour([&] { ui::button("Create"); }, outline));
  }
  ui::apply_theme(Theme{});
}

} // namespace
} // namespace ke::test
