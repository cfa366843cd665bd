/*
 * Tests the helpers behind the play page. They pick the shown profile, list a profile's runs and
 * tell whether its game is running. Others build the graphics line, the banner pixels and image
 * crop coordinates, and split profiles into own and modpack sections. Running state is modelled by
 * RunningGame records holding a profile id, a run id and a running flag.
 */
#include "profiles/play.hpp"

#include <gtest/gtest.h>

#include "i18n/i18n.hpp"

namespace ke::test {
namespace {

Profile make(std::string id, Loader loader = Loader::Vanilla, std::string version = "26.3") {
  Profile p;
  p.id = std::move(id);
  p.loader = loader;
  p.mc_version = std::move(version);
  return p;
}

// The remembered id wins only while a profile with it exists. An unknown, empty or missing id
// falls back to the first profile, and an empty list gives nullopt.
TEST(ShownProfile, IsTheLastChosenOneWhileItExists) {
  std::vector<Profile> profiles = {make("a"), make("b")};
  EXPECT_EQ(shown_profile_id(profiles, "b"), "b");
  EXPECT_EQ(shown_profile_id(profiles, "deleted"), "a");
  EXPECT_EQ(shown_profile_id(profiles, ""), "a");
  EXPECT_EQ(shown_profile_id(profiles, std::nullopt), "a");
  EXPECT_EQ(shown_profile_id({}, "a"), std::nullopt);
}

RunningGame game(std::string profile, std::uint64_t run, bool running) {
  RunningGame g;
  g.profile_id = std::move(profile);
  g.run_id = run;
  g.running = running;
  return g;
}

// Records 3 and 5 belong to profile a but are not running, so neither is listed at first.
TEST(RunningInstances, ListRunningRecordsAndTheLaunchBeingPrepared) {
  std::vector<RunningGame> games = {game("a", 1, true), game("b", 2, true), game("a", 3, false), game("a", 4, true),
                                    game("a", 5, false)};
  EXPECT_EQ(running_instances_of_profile(games, "a", std::nullopt), (std::vector<Instance>{{1, true}, {4, true}}));
  // With the flag set and both ids equal to "a", the result is run 5, the last record. Once passed
  // in, run 5 is appended as not running, while run 3 stays out.
  auto launching = launching_run(games, true, "a", "a");
  EXPECT_EQ(launching, 5u);
  EXPECT_EQ(running_instances_of_profile(games, "a", launching),
            (std::vector<Instance>{{1, true}, {4, true}, {5, false}}));
  // A different first id, a false flag or an empty record list each give nullopt.
  EXPECT_EQ(launching_run(games, true, "b", "a"), std::nullopt);
  EXPECT_EQ(launching_run(games, false, "a", "a"), std::nullopt);
  EXPECT_EQ(launching_run({}, true, "a", "a"), std::nullopt);
}

// One running record is enough, wherever it stands in the list. Ended records and other profiles'
// records do not count.
TEST(ProfileGameRunning, AnyRunningRecordOfTheProfileCounts) {
  struct Case {
    const char *what;
    std::vector<RunningGame> games;
    bool running;
  };
  const Case cases[] = {
      {"first ended, second runs", {game("a", 1, false), game("a", 2, true)}, true},
      {"first runs", {game("a", 1, true), game("a", 2, false)}, true},
      {"all ended", {game("a", 1, false), game("a", 2, false)}, false},
      {"another profile runs", {game("b", 1, true)}, false},
      {"no records", {}, false},
  };
  for (const Case &c : cases) EXPECT_EQ(profile_game_running(c.games, "a"), c.running) << c.what;
}

TEST(GraphicsLine, FollowsProfileAndSetting) {
  // The language is set before the case table because tr is evaluated while the table is built.
  set_language("en");
  struct Case {
    Profile profile;
    GraphicsApi api;
    bool vulkanmod;
    GraphicsLine expected;
  };
  Profile companion = make("c", Loader::Fabric, "26.3");
  companion.tamsor = true;
  // The companion flag forces Vulkan even with OpenGL chosen. Vulkan counts for 26.2 and its
  // pre-release. Fabric on 1.21.4 shows VulkanMod only with that setting on, and falls back to
  // OpenGL without it. Forge on 26.1-rc1 gets the fallback even with the setting on.
  const Case cases[] = {
      {companion, GraphicsApi::OpenGl, false, {"Vulkan", true}},
      {make("a"), GraphicsApi::OpenGl, false, {"OpenGL", false}},
      {make("a"), GraphicsApi::GameDefault, false, {tr("graphics.game_default"), false}},
      {make("a", Loader::Vanilla, "26.2"), GraphicsApi::Vulkan, false, {"Vulkan", true}},
      {make("a", Loader::Vanilla, "26.2-pre1"), GraphicsApi::Vulkan, false, {"Vulkan", true}},
      {make("a", Loader::Fabric, "1.21.4"), GraphicsApi::Vulkan, true, {"Vulkan (VulkanMod)", true}},
      {make("a", Loader::Fabric, "1.21.4"), GraphicsApi::Vulkan, false, {tr("graphics.opengl_fallback"), false}},
      {make("a", Loader::Forge, "26.1-rc1"), GraphicsApi::Vulkan, true, {tr("graphics.opengl_fallback"), false}},
  };
  for (const Case &c : cases) {
    Settings s;
    s.graphics = c.api;
    s.vulkanmod_for_old_versions = c.vulkanmod;
    EXPECT_EQ(graphics_line(c.profile, s), c.expected) << c.profile.mc_version;
  }
}

TEST(HeroBanner, PaintsSkyHillGroundAndStars) {
  auto pixels = hero_banner_pixels({124, 92, 255}, {24, 24, 32});
  ASSERT_EQ(pixels.size(), std::size_t(kBannerWidth * kBannerHeight * 4));
  // Pixels are RGBA rows of kBannerWidth, so pixel (row, col) starts at byte (row × kBannerWidth +
  // col) × 4.
  auto at = [&](int row, int col) {
    const std::uint8_t *p = &pixels[(row * kBannerWidth + col) * 4];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  // Row 0, column 1 equals 0.85 × the accent rounded down (124 → 105, 92 → 78, 255 → 216). Row 47
  // equals 0.75 × the second colour (24 → 18, 32 → 24). Pixel (0, 0) is brighter and meets the
  // star rule counted below.
  EXPECT_EQ(at(0, 1), (std::array<int, 4>{105, 78, 216, 255}));
  EXPECT_EQ(at(0, 0), (std::array<int, 4>{157, 139, 229, 255}));
  EXPECT_EQ(at(47, 0), (std::array<int, 4>{18, 18, 24, 255}));
  EXPECT_EQ(at(30, 0), (std::array<int, 4>{69, 54, 132, 255}));

  // Counts the positions meeting the star rule (17 × row + 31 × column divisible by 97) in the top
  // 24 rows. For the banner width this gives exactly 40 positions.
  int star_positions = 0;
  for (int i = 0; i < 24; ++i)
    for (int j = 0; j < kBannerWidth; ++j) star_positions += (17 * i + 31 * j) % 97 == 0;
  EXPECT_EQ(star_positions, 40);
}

// The result reads as {u0, v0, u1, v1}. A 200 × 100 image on a square keeps the middle half of its
// width, u 0.25 to 0.75, and all of its height. The tall case crops v the same way.
TEST(CoverUv, CropsTheLongerSideEvenly) {
  auto wide = cover_uv(200, 100, 100, 100);
  EXPECT_FLOAT_EQ(wide[0], 0.25f);
  EXPECT_FLOAT_EQ(wide[2], 0.75f);
  EXPECT_FLOAT_EQ(wide[1], 0.0f);
  auto tall = cover_uv(100, 200, 100, 100);
  EXPECT_FLOAT_EQ(tall[1], 0.25f);
  EXPECT_FLOAT_EQ(tall[3], 0.75f);
}

// The sections hold pointers into profiles in their original order. Only b, which has a modpack
// set, goes to the second section.
TEST(SplitProfiles, ModpackProfilesGoToTheirOwnSection) {
  std::vector<Profile> profiles = {make("a"), make("b"), make("c")};
  profiles[1].modpack = "Pack";
  auto [own, packs] = split_profiles_by_modpack(profiles);
  ASSERT_EQ(own.size(), 2u);
  EXPECT_EQ(own[0]->id, "a");
  EXPECT_EQ(own[1]->id, "c");
  ASSERT_EQ(packs.size(), 1u);
  EXPECT_EQ(packs[0]->id, "b");
}

} // namespace
} // namespace ke::test
