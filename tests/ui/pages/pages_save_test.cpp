// The Settings and Profiles pages write their records in the frame of a change and
// never in a frame without one.
#include <filesystem>

#include "../headless.hpp"
#include "support/temp_dir.hpp"

namespace ke::test {
namespace {

namespace fs = std::filesystem;

using PagesSave = HeadlessFrames;

// The first frame may write settings.json on its own, so the file is removed only after it, and
// the four frames after that must leave it missing.
TEST_F(PagesSave, SettingsPageWithoutChangeNeverWrites) {
  ui::App app = ui::App::create({});
  app.page = ui::Page::Settings;
  // Letting one frame through first keeps any write made while the page opens out of what the test
  // judges.
  frames(app, 1);
  fs::remove(home.file("settings.json"));
  frames(app, 4);
  EXPECT_FALSE(fs::exists(home.file("settings.json")));
}

TEST_F(PagesSave, SettingsPagePullsValuesIntoRangeAndSavesThemOnce) {
  ui::App app = ui::App::create({});
  app.page = ui::Page::Settings;
  // Width 100 is pulled up to 640, and the minimum RAM of 9000 is pulled down to the maximum of
  // 2048, so that min never exceeds max.
  app.settings.width = 100;
  app.settings.min_ram_mb = 9000;
  app.settings.max_ram_mb = 2048;
  fs::remove(home.file("settings.json"));
  frames(app, 1);
  EXPECT_EQ(app.settings.width, 640u);
  EXPECT_EQ(app.settings.min_ram_mb, 2048u);
  EXPECT_EQ(app.settings.max_ram_mb, 2048u);
  ASSERT_TRUE(fs::exists(home.file("settings.json")));
  EXPECT_NE(read_text(home.file("settings.json")).find("\"width\": 640"), std::string::npos);
  // Once the values are in range, the next three frames have nothing to change and must not write
  // again.
  fs::remove(home.file("settings.json"));
  frames(app, 3);
  EXPECT_FALSE(fs::exists(home.file("settings.json")));
}

TEST_F(PagesSave, ProfilesPageWithAnOpenEditorWritesNothingUntilEdited) {
  ui::App app = ui::App::create({});
  app.page = ui::Page::Profiles;
  ASSERT_FALSE(app.profiles.empty());
  // Selecting the first profile opens its editor, which must not count as an edit.
  app.selected_profile = app.profiles.front().id;
  frames(app, 1);
  fs::remove(home.file("profiles.json"));
  frames(app, 4);
  EXPECT_FALSE(fs::exists(home.file("profiles.json")));
}

TEST_F(PagesSave, PlayPageAndWindowsDrawForEveryProfileState) {
  ui::App app = ui::App::create({});
  app.page = ui::Page::Play;
  app.new_profile_draft = Profile::create();
  // front() is read before the list is cleared below, so the profile list is never empty at that
  // point.
  app.pending_profile_delete = app.profiles.front().id;
  EXPECT_GT(frames(app), 0);
  EXPECT_TRUE(app.new_profile_draft) << "an open new-profile window keeps its draft";
  EXPECT_TRUE(app.pending_profile_delete) << "the delete window waits for a button";
  // The same windows are drawn again with no profiles at all, while the draft and the pending
  // delete still point at nothing in the list.
  app.profiles.clear();
  EXPECT_GT(frames(app), 0);
}

} // namespace
} // namespace ke::test
