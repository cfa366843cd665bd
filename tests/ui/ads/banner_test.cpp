// The ads banner in whole frames without a window: when it gets a rectangle,
// the fallback when no web view can be made, and the web view's bounds.
#include "ui/ads/banner.hpp"
#include "ui/headless.hpp"

namespace ke::test {
namespace {

using ui::App;
using ui::BannerRect;

// The tests use HeadlessFrames' frames() and home.
class AdsBanner : public HeadlessFrames {};

TEST_F(AdsBanner, gets_its_rectangle_only_with_ads_on_no_covering_window_and_three_passes_done) {
  const BannerRect rect{14, 500, 222, 617};
  struct Case {
    const char *name;
    std::function<void(App &)> change;
    int passes;
    bool shown;
  };
  // Each case changes one thing from the plain one; passes is the number handed to
  // ads_banner_rect, and 2 means the third pass has not finished.
  const Case cases[] = {
      {"plain", [](App &) {}, 3, true},
      {"later passes", [](App &) {}, 40, true},
      {"third pass still running", [](App &) {}, 2, false},
      {"ads off", [](App &a) { a.settings.show_ads = false; }, 3, false},
      {"import window", [](App &a) { a.import.open = true; }, 3, false},
      {"new profile window", [](App &a) { a.new_profile_draft = Profile{}; }, 3, false},
      {"delete profile window", [](App &a) { a.pending_profile_delete = "id"; }, 3, false},
      {"sign-in code window", [](App &a) { a.device_code_prompt = DeviceCode{}; }, 3, false},
      {"autofix report window", [](App &a) { a.autofix_report = ui::AutofixReportView{}; }, 3, false},
      {"no room in the panel", [](App &a) { a.banner_rect.reset(); }, 3, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh App per case keeps one case's change from reaching the next.
    App app = App::create({});
    app.banner_rect = rect;
    c.change(app);
    auto given = ui::ads_banner_rect(app, c.passes);
    EXPECT_EQ(given.has_value(), c.shown);
    if (given) EXPECT_EQ(*given, rect);
  }
}

TEST_F(AdsBanner, bounds_are_the_rectangle_times_the_zoom) {
  // The rectangle is two corners, each scaled by 1.25: x 10 gives 12.5, y 500 gives 625, width 226
  // - 10 = 216 gives 270, height 621.5 - 500 = 121.5 gives 151.875.
  platform::WebBounds b = ui::ads_view_bounds({10, 500, 226, 621.5f}, 1.25f);
  EXPECT_DOUBLE_EQ(b.x, 12.5);
  EXPECT_DOUBLE_EQ(b.y, 625);
  EXPECT_DOUBLE_EQ(b.width, 270);
  EXPECT_DOUBLE_EQ(b.height, 151.875);
}

TEST_F(AdsBanner, without_a_window_the_fourth_pass_fails_once_and_the_texts_rotate) {
  App app = App::create({});
  // Stderr is captured across the next passes to show the failure is printed only once.
  testing::internal::CaptureStderr();
  frames(app, 3);
  EXPECT_FALSE(app.ads_view.failed) << "no web view during the first three passes";
  frames(app, 1);
  // A second pass after the failure adds no second message, so a failed view is not tried again.
  frames(app, 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(app.ads_view.failed);
  EXPECT_EQ(err, "ad view unavailable: no main window\n");
  EXPECT_FALSE(app.ads_view.view);

  // The fallback text moves on once more than 10 seconds have passed.
  EXPECT_EQ(app.ad_text_index, 0u);
  // 10.5 seconds is past the 10-second limit, while one sixtieth of a second is not; the loop then
  // shows the index wrapping from 3 back to 0.
  ImGui::GetIO().DeltaTime = 10.5f;
  frames(app, 1);
  EXPECT_EQ(app.ad_text_index, 1u);
  ImGui::GetIO().DeltaTime = 1.0f / 60;
  frames(app, 1);
  EXPECT_EQ(app.ad_text_index, 1u);
  for (std::size_t expected : {2u, 3u, 0u}) {
    ImGui::GetIO().DeltaTime = 10.5f;
    frames(app, 1);
    EXPECT_EQ(app.ad_text_index, expected);
  }
}

TEST_F(AdsBanner, with_ads_off_no_web_view_is_attempted) {
  App app = App::create({});
  app.settings.show_ads = false;
  // Six passes go past the fourth, where a view would otherwise be attempted.
  frames(app, 6);
  EXPECT_FALSE(app.ads_view.failed);
  EXPECT_FALSE(app.banner_rect);
}

TEST_F(AdsBanner, the_folder_listing_is_taken_on_the_first_frame) {
  // "png" is 3 bytes, hence the listing's ":3:".
  write_text(home.path() / "ads" / "banner.png", "png");
  App app = App::create({});
  frames(app, 1);
  EXPECT_TRUE(app.ads_listing.starts_with("banner.png:3:")) << app.ads_listing;
}

} // namespace
} // namespace ke::test
