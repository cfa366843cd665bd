// The wardrobe card in whole frames without a window: both tabs with capes,
// skins and the confirmations lay out; tab and cape choices move the preview.
#include "headless.hpp"
#include "support/temp_dir.hpp"
#include "wardrobe/wardrobe.hpp"

namespace ke::test {
namespace {

using ui::App;

using WardrobeFrames = HeadlessFrames;

TEST_F(WardrobeFrames, both_tabs_and_both_confirmations_draw) {
  App app = App::create({});
  McProfile profile;
  profile.capes = {{"c1", "u", "ACTIVE", "Migrator with a long name"}, {"c2abcdefghij", "u", "INACTIVE", ""}};
  app.mc_profile = profile;
  WardrobeState &w = app.wardrobe;
  w.library_skins = {{{}, "/skins/a.png", false}, {{}, "/skins/Long skin name.png", true}};
  w.custom_capes = {{"/capes/x.png", {}}};
  w.current_skin_png = "png";
  w.current_skin = WardrobeTexture{};
  EXPECT_GT(frames(app), 0);

  w.pending_skin_delete = "/skins/a.png";
  EXPECT_GT(frames(app), 0);
  EXPECT_EQ(w.pending_skin_delete, fs::path("/skins/a.png")) << "only a button closes it";

  w.tab = WardrobeTab::Capes;
  w.pending_cape_delete = "/capes/x.png";
  w.selected_cape = cape_choice::Official{"c2abcdefghij"};
  EXPECT_GT(frames(app), 0);
  EXPECT_TRUE(w.pending_cape_delete);
}

TEST_F(WardrobeFrames, the_preview_turns_by_itself_and_the_card_pumps_the_loaders) {
  App app = App::create({});
  app.wardrobe.yaw = 0.5f;
  frames(app, 5);
  EXPECT_GT(app.wardrobe.yaw, 0.5f);
  EXPECT_LT(app.wardrobe.yaw, 0.5f + 5 * 0.0175f + 1e-4f);
  EXPECT_TRUE(app.wardrobe.skins_requested);
  EXPECT_TRUE(app.wardrobe.capes_requested);
  wait_for_wardrobe_loaders();
}

} // namespace
} // namespace ke::test
