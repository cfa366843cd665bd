// Whole frames of the interface without a window or GPU: every page and the
// states of the status area, account area and windows lay out without failing.
#include <algorithm>
#include <cfloat>
#include <utility>

#include "headless.hpp"
#include "ui/shell/widgets/widgets.hpp"

namespace ke::test {
namespace {

using ui::App;
using ui::Page;

using Frames = HeadlessFrames;

// Draws each page in turn; the page must stay as set, and drawing fills in the recap period and
// the applied theme.
TEST_F(Frames, every_page_draws) {
  App app = App::create({});
  for (Page p : {Page::Play, Page::Profiles, Page::Mods, Page::Recap, Page::Clips, Page::Crashes, Page::Settings}) {
    app.page = p;
    EXPECT_GT(frames(app), 0) << static_cast<int>(p);
    EXPECT_EQ(app.page, p);
  }
  EXPECT_TRUE(app.recap_period);
  EXPECT_TRUE(app.applied_theme);
}

TEST_F(Frames, busy_launch_and_notice_show_in_the_status_area) {
  App app = App::create({});
  app.begin_busy_job("Preparing");
  app.launching = true;
  // A progress above 1 must still draw.
  app.progress = 1.7f;
  int busy = frames(app);
  app.error_notice("Broken");
  // The error notice gets its shown time on the frame after it is raised, so shown_at stays 0
  // until then.
  EXPECT_GT(frames(app), 0);
  ASSERT_TRUE(app.notice);
  EXPECT_GT(app.notice->shown_at, 0.0);
  app.busy = false;
  EXPECT_GT(busy, 0);
  EXPECT_GT(frames(app), 0);
}

// The left and right ends of the vertices of this colour in the window's list.
std::pair<float, float> colour_span(const ImGuiWindow &window, ImU32 colour) {
  // With no vertex of the colour the span stays inverted, FLT_MAX on the left, so the checks that
  // follow fail.
  float left = FLT_MAX, right = -FLT_MAX;
  for (const ImDrawVert &v : window.DrawList->VtxBuffer)
    if (v.col == colour) {
      left = std::min(left, v.pos.x);
      right = std::max(right, v.pos.x);
    }
  return {left, right};
}

TEST_F(Frames, the_progress_bar_stands_as_far_from_the_status_boxs_right_edge_as_from_its_left) {
  struct Case {
    std::string status;
    bool launching;
  };
  // The second row is wider than the box's least width.
  const Case cases[] = {{"Looking for working versions (1/2)\u2026", false},
                        {"Downloading the libraries and assets of a long version name (1234/5678)\u2026", true}};
  for (const Case &c : cases) {
    App app = App::create({});
    app.begin_busy_job(c.status);
    app.launching = c.launching;
    app.progress = 1.0f;
    frames(app);
    const ImGuiWindow *area = ImGui::FindWindowByName("##status-area");
    ASSERT_NE(area, nullptr);
    // The panel colour marks the status box and the accent colour the bar; both are made opaque to
    // match the vertex colours exactly.
    const auto [box_left, box_right] = colour_span(*area, ui::u32(ui::opaque(app.settings.theme.panel)));
    const auto [bar_left, bar_right] = colour_span(*area, ui::u32(ui::opaque(app.settings.theme.accent)));
    ASSERT_LT(box_left, bar_left) << c.status;
    ASSERT_LT(bar_right, box_right) << c.status;
    // The margins on the two sides may differ by at most 1 pixel.
    EXPECT_NEAR(bar_left - box_left, box_right - bar_right, 1) << c.status;
  }
}

TEST_F(Frames, a_long_profile_name_stays_inside_the_play_banner) {
  Profile profile = Profile::create();
  profile.name = "Road to the End of Every Dimension and Back Again, the Long Way Round";
  App app = App::create({});
  app.profiles = {profile};
  app.page = Page::Play;
  frames(app);
  const ImGuiWindow *content = child_area("play-banner-content");
  ASSERT_NE(content, nullptr);
  // A content width no larger than the child's own width means the name neither overflowed nor
  // widened the area.
  EXPECT_LE(content->ContentSize.x, content->Size.x);
}

TEST_F(Frames, windows_and_the_account_area_draw) {
  App app = App::create({});
  Account account;
  account.name = "Steve";
  app.account = account;
  // A device-code prompt together with the import window, so both are drawn in the same frame as
  // the account area.
  app.device_code_prompt = DeviceCode{"d", "ABCD-EFGH", "https://example.invalid/link", 5, 900};
  app.import.open = true;
  EXPECT_GT(frames(app), 0);
  EXPECT_TRUE(app.import.open);
}

TEST_F(Frames, a_changed_theme_is_applied_on_the_next_frame) {
  App app = App::create({});
  // The first frame applies the default theme; the dark flag is flipped only after it, so the
  // second frame must notice the change.
  frames(app, 1);
  app.settings.theme.dark = false;
  frames(app, 1);
  ASSERT_TRUE(app.applied_theme);
  EXPECT_FALSE(app.applied_theme->dark);
  ImVec4 field = ImGui::GetStyle().Colors[ImGuiCol_FrameBg];
  // A float compared within 1e-3 of the light theme's field colour.
  EXPECT_NEAR(field.x, 232 / 255.0f, 1e-3);
}

} // namespace
} // namespace ke::test
