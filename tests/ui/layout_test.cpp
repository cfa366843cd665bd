// The page layouts' numbers, the banner's room and the recap periods.
#include <gtest/gtest.h>

#include "ui/shell/shell.hpp"
#include "ui/shell/widgets/widgets.hpp"

namespace ke::test {
namespace {

TEST(Layout, play_columns) {
  // A 700 wide page gives a 294 side column; the cases at 500 and 1000 show it held between 290
  // and 360.
  EXPECT_FLOAT_EQ(ui::play_side_width(700), 294);
  EXPECT_FLOAT_EQ(ui::play_main_width(700, 294, 10), 376);
  EXPECT_FLOAT_EQ(ui::play_side_width(1000), 360);
  EXPECT_FLOAT_EQ(ui::play_side_width(500), 290);
  // At 300 the side column takes nearly everything, yet the main column still gets 200.
  EXPECT_FLOAT_EQ(ui::play_main_width(300, ui::play_side_width(300), 10), 200);
}

TEST(Layout, clips_and_crash_columns) {
  struct Case {
    float w;
    float first;
    int tiles;
  };
  // Going from 900 to 880 makes the first column 396 instead of 405, which drops the tiles per row
  // from 3 to 2; 400 and 2000 show the lower and upper bounds of 260 and 500.
  const Case cases[] = {{900, 405, 3}, {880, 396, 2}, {400, 260, 2}, {2000, 500, 3}};
  for (const Case &c : cases) {
    EXPECT_FLOAT_EQ(ui::clips_first_width(c.w), c.first);
    EXPECT_EQ(ui::clips_tiles_per_row(ui::clips_first_width(c.w)), c.tiles);
  }
  EXPECT_FLOAT_EQ(ui::crash_first_width(500), 220);
  EXPECT_FLOAT_EQ(ui::crash_first_width(2000), 330);
}

TEST(Layout, a_running_game_needs_34_points_more_for_the_banner) {
  // Width 208: banner 117, so 151 plus the reserve.
  EXPECT_TRUE(ui::banner_has_room(221, 208, false));
  // One point below 221 leaves no room.
  EXPECT_FALSE(ui::banner_has_room(220, 208, false));
  // With a game running, 221 is no longer enough; 255, which is 221 plus 34, is.
  EXPECT_FALSE(ui::banner_has_room(221, 208, true));
  EXPECT_TRUE(ui::banner_has_room(255, 208, true));
}

} // namespace
} // namespace ke::test
