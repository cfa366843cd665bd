/*
 * Checks how launch_game_job puts the renderer mod into the mods folder before the game starts, or
 * logs why it could not. The fixture fills one LaunchRequest, and launch() moves it into the job.
 * It then reads messages until the game exits or the launch fails, taking a snapshot of the mods
 * folder at GameStarted.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "config/paths.hpp"
#include "game/launch/launch_job.hpp"
#include "mods/install.hpp"
#include "net/endpoints.hpp"
#include "support/fake_catalogue.hpp"
#include "support/fake_launch.hpp"

namespace ke::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A Fabric profile of the old version "fake-1" (no graphics option of its own),
// already installed on disk with the fake game as its client, launched with
// Vulkan and the renderer mod switched on.
struct VulkanLaunch : ::testing::Test {
  TempHome home;
  FakeServer fake;
  ScopedFakeRouting routed{fake};
  FakeCatalogue catalogue{fake};
  Receiver<AppMsg> rx;
  LaunchRequest request;

  VulkanLaunch() {
    auto [tx, receiver] = make_channel<AppMsg>();
    rx = std::move(receiver);
    install_fake_version(data_dir(), KE_FAKE_GAME_JAR);
    request = fake_version_launch(JobLink{tx, nullptr}, KE_JAVA);
    request.settings.graphics = GraphicsApi::Vulkan;
    request.settings.vulkanmod_for_old_versions = true;
    request.profile.loader = Loader::Fabric;
    request.profile.installed_version_id = "fake-1";
    request.extra_game_args = {"--fake-exit", "0"};
    request.run_id = 3;
    request.ensure_vulkanmod = &ensure_vulkanmod;
  }

  fs::path mods() { return profile_mods_dir(request.profile.id); }

  // Messages until the game has started (or the launch ended without it), and the
  // mods folder as it was at that moment.
  struct Outcome {
    bool started = false;
    std::vector<std::string> log;
    std::vector<std::string> mods_at_start;
  };
  Outcome launch() {
    // Read before the move below: once request is moved into the job, its profile id can no longer
    // be relied on.
    const fs::path folder = mods();
    launch_game_job(std::move(request));
    Outcome out;
    // Each wait lasts up to 30 seconds. A timeout ends the loop with whatever was collected,
    // leaving started false if GameStarted never came.
    while (auto message = rx.recv(30s)) {
      if (auto *line = std::get_if<msg::GameLog>(&*message)) out.log.push_back(line->line);
      if (std::holds_alternative<msg::GameStarted>(*message)) {
        out.started = true;
        std::error_code ec;
        // The error_code form yields no entries, rather than throwing, when the folder does not
        // exist.
        for (const auto &entry : fs::directory_iterator(folder, ec))
          out.mods_at_start.push_back(entry.path().filename());
      }
      if (std::holds_alternative<msg::GameExited>(*message) || std::holds_alternative<msg::Failed>(*message)) break;
    }
    return out;
  }
};

TEST_F(VulkanLaunch, an_old_fabric_profile_gets_the_renderer_mod_before_the_game_starts) {
  catalogue.add_defaults();
  const Outcome outcome = launch();
  ASSERT_TRUE(outcome.started);
  // At start the folder holds exactly one jar, the build the default catalogue serves for fake-1.
  EXPECT_EQ(outcome.mods_at_start, std::vector<std::string>{"VulkanMod_fake-1-0.4.1.jar"});
  EXPECT_EQ(catalogue.faults(), std::vector<std::string>{});
}

TEST_F(VulkanLaunch, a_disabled_renderer_mod_counts_and_asks_the_catalogue_nothing) {
  catalogue.add_defaults();
  // A disabled copy already in the folder counts as installed: no version lookup goes to the
  // catalogue, and the folder is left as it was.
  write_text(mods() / "vulkanmod-0.3.jar.disabled", "old build");
  const Outcome outcome = launch();
  ASSERT_TRUE(outcome.started);
  EXPECT_EQ(fake.count(endpoints::modrinth_api_host, "/v2/project/vulkanmod/version"), 0u);
  EXPECT_EQ(outcome.mods_at_start, std::vector<std::string>{"vulkanmod-0.3.jar.disabled"});
}

TEST_F(VulkanLaunch, without_a_build_the_game_log_says_so_and_the_game_starts) {
  // The only build is for 1.20.1, so nothing matches fake-1. The launch goes on without the mod
  // and says why in the game log.
  catalogue.add_project({.id = "MRvulk01", .slug = "vulkanmod", .title = "VulkanMod"});
  catalogue.add_version({.project_id = "MRvulk01",
                         .game_versions = {"1.20.1"},
                         .loaders = {"fabric"},
                         .file_name = "VulkanMod_1.20.1.jar"});
  const Outcome outcome = launch();
  ASSERT_TRUE(outcome.started);
  EXPECT_TRUE(outcome.mods_at_start.empty());
  EXPECT_NE(std::ranges::find(outcome.log, "[launcher] VulkanMod not installed: VulkanMod has no build for fake-1"),
            outcome.log.end());
}

} // namespace
} // namespace ke::test
