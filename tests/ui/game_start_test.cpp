// The main road from the interface, offline: a profile started through
// start_game on an App, installed from the fake mirror, run as the fake game, and
// its end handled (crash report, notice, relaunch) in the frames that follow.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "config/paths.hpp"
#include "core/files.hpp"
#include "headless.hpp"
#include "support/fake_auth.hpp"
#include "support/fake_catalogue.hpp"
#include "support/fake_mirror.hpp"
#include "support/fake_server.hpp"
#include "support/zip_builder.hpp"
#include "ui/mods/mods.hpp"
#include "ui/shell/game_start.hpp"

namespace ke::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Fixture that sets up a fake mirror, fake sign-in server and saved settings, account and two
// profiles, then drives ui::App frames until a launch reaches a wanted state.
class GameStartTest : public HeadlessFrames {
protected:
  void SetUp() override {
    HeadlessFrames::SetUp();
    // The mirror serves the fake game's jar as the client, with FakeGame as its main class;
    // publish makes these changes visible.
    mirror.set_client_jar(read_text(KE_FAKE_GAME_JAR));
    mirror.set_main_class("FakeGame");
    mirror.publish();

    Settings settings = Settings::defaults("en");
    // A small memory range keeps each Java process of the fake game light.
    settings.min_ram_mb = 32;
    settings.max_ram_mb = 256;
    settings.enable_native_mods = false;
    settings.show_ads = false;
    save_settings(settings);
    // The stored access token is the fake auth script's token, so the tests can later check that
    // it never shows in the output.
    save_account(Account{"Steve", "069a79f444e94726a5befca90e38aaf5", token, "ms-refresh-stored", "2535400000000000",
                         4'000'000'000ull, true});
    profile.name = "Road";
    profile.mc_version = std::string(FakeMirror::kRelease);
    other.name = "Other";
    other.mc_version = profile.mc_version;
    // Both profiles use the same release, so launches of either share one installed version.
    save_profiles({profile, other});
  }

  // Draws frames until the condition holds (false after a minute).
  bool frames_until(ui::App &app, const std::function<bool()> &done) {
    // Polls every 5 ms for at most 60 s; the last error notice seen is kept for the failure
    // message.
    for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;) {
      frames(app, 1);
      if (app.notice && app.notice->is_error) last_error = app.notice->text;
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  // The start-up jobs (version list, account) have reported.
  bool settle(ui::App &app) {
    // True once the version list has arrived and the account's game profile is known.
    return frames_until(app, [&] { return !app.game_versions.empty() && app.mc_profile.has_value(); });
  }

  // The entry of the given run, or nullptr while that run has not started or after its entry was
  // pruned; runs are numbered from 1 in start order.
  static const RunningGame *run(const ui::App &app, std::uint64_t run_id) {
    for (const auto &game : app.running_games)
      if (game.run_id == run_id) return &game;
    return nullptr;
  }

  // The run has ended and its output has arrived up to the fake game's last line.
  ::testing::AssertionResult ended_with_output(ui::App &app, std::uint64_t run_id) {
    if (frames_until(app, [&] {
          const RunningGame *game = run(app, run_id);
          // The fake game's last line is "[stderr] warning line", so its presence shows that all
          // output has been read.
          return game && game->started_at_ms != 0 && !game->running && !app.busy &&
                 std::ranges::find(game->log, "[stderr] warning line") != game->log.end();
        }))
      return ::testing::AssertionSuccess();
    // On failure the message carries the last error, the run's state and its whole log.
    auto failure = ::testing::AssertionFailure() << "last error: " << last_error;
    if (const RunningGame *game = run(app, run_id)) {
      failure << ", started " << game->started_at_ms << ", running " << game->running << ", busy " << app.busy;
      for (const auto &line : game->log) failure << "\n  " << line;
    }
    return failure;
  }

  // The game's output line after the given one. Standard output and standard error
  // are read apart, so an error line may land between two output lines: the fake
  // game's error lines, marked "[stderr]" by the game itself, are left out.
  static std::string output_line_after(const std::vector<std::string> &log, std::string_view line) {
    std::vector<std::string> output;
    std::ranges::copy_if(log, std::back_inserter(output),
                         [](const std::string &entry) { return !entry.starts_with("[stderr]"); });
    auto it = std::ranges::find(output, line);
    return it == output.end() || it + 1 == output.end() ? std::string("<none>") : *(it + 1);
  }

  static std::size_t crash_report_count() {
    std::size_t count = 0;
    // directory_iterator throws if the crashlogs folder is missing.
    for (const auto &entry : fs::directory_iterator(data_path("crashlogs")))
      if (entry.is_regular_file()) ++count;
    return count;
  }

  // A Fabric profile of the release: the loader's metadata offers one version whose
  // profile document runs the fake game.
  Profile fabric_profile() {
    // Every loader request is answered: a path ending in "/profile/json" gets the profile
    // document, and any other path gets a list with loader 0.1.0.
    fake.on("meta.fabricmc.net", "/v2/versions/loader/*", [](const RecordedRequest &request) {
      if (request.path.ends_with("/profile/json"))
        return FakeReply::json(to_compact(Json{{"id", "fabric-loader-0.1.0-kelvane-1.0"},
                                               {"inheritsFrom", FakeMirror::kRelease},
                                               {"mainClass", "FakeGame"},
                                               {"libraries", Json::array()},
                                               {"type", "release"}}));
      return FakeReply::json(R"([{"loader": {"version": "0.1.0"}}])");
    });
    // A copy with the same id as `profile`, so saving it replaces that profile.
    Profile fabric = profile;
    fabric.loader = Loader::Fabric;
    return fabric;
  }

  // As the window makes it: with the start-up jobs.
  const ui::ShellContext started{.start_up_jobs = true};
  const std::string token = FakeAuthScript{}.mc_token;
  std::string last_error;
  // Members are built in declaration order, so the server exists before the routing, mirror and
  // auth that are given it.
  FakeServer fake;
  ScopedFakeRouting routed{fake};
  FakeMirror mirror{fake};
  FakeAuth auth{fake};
  Profile profile = Profile::create();
  Profile other = Profile::create();
};

TEST_F(GameStartTest, crashing_game_gets_its_arguments_masked_output_a_report_and_the_crash_notice) {
  // The fake game echoes its arguments, prints invalid UTF-8 and exits with code 3.
  ScopedEnv echo{"FAKE_GAME_ECHO_ARGS", "1"};
  ScopedEnv bad{"FAKE_GAME_BAD_UTF8", "1"};
  ScopedEnv exit{"FAKE_GAME_EXIT", "3"};
  ui::App app = ui::App::create(started);
  ASSERT_TRUE(settle(app));

  ui::start_game(app, profile.id, {});
  EXPECT_TRUE(app.busy);
  EXPECT_TRUE(app.launching);
  // start_game sets the busy, launching and status state before it returns.
  EXPECT_EQ(app.status_text, "Preparing Road…");
  ASSERT_TRUE(ended_with_output(app, 1));

  const auto &log = run(app, 1)->log;
  const fs::path game_dir = profile_game_dir(profile.id);
  EXPECT_NE(std::ranges::find(log, "working folder " + game_dir.string()), log.end());
  EXPECT_EQ(output_line_after(log, "arg --gameDir"), "arg " + game_dir.string());
  EXPECT_EQ(output_line_after(log, "arg --username"), "arg Steve");
  EXPECT_EQ(output_line_after(log, "arg --version"), "arg " + profile.mc_version);
  // The token shows as eight asterisks both as an argument and inside the game's own log line.
  EXPECT_EQ(output_line_after(log, "arg --accessToken"), "arg ********");
  EXPECT_NE(std::ranges::find(log, "Session token ******** in use"), log.end());
  EXPECT_NE(std::ranges::find(log, "Hello from log4j"), log.end());
  // Each of the two invalid bytes becomes one U+FFFD replacement character.
  EXPECT_NE(std::ranges::find(log, "bad \uFFFD\uFFFD end"), log.end());
  EXPECT_NE(std::ranges::find(log, "KELVANE_RELAUNCH=1"), log.end());
  // No line of the log may carry the raw token.
  for (const auto &line : log) EXPECT_EQ(line.find(token), std::string::npos) << line;

  ASSERT_TRUE(app.notice);
  EXPECT_TRUE(app.notice->is_error);
  EXPECT_EQ(app.notice->text, "The game exited with code 3. See the game log.");
  EXPECT_TRUE(app.show_game_log);
  // The nonzero exit wrote exactly one crash report.
  EXPECT_EQ(crash_report_count(), 1u);
  // The new report waits selected on the Crash logs page.
  ASSERT_EQ(app.crash_page.entries.size(), 1u);
  EXPECT_EQ(app.crash_page.selected, app.crash_page.entries[0].path);
  EXPECT_EQ(app.crash_page.entries[0].exit_code, "3");
  // The started profile is remembered in the settings on disk.
  EXPECT_EQ(load_settings("en").last_profile, profile.id);
}

TEST_F(GameStartTest, stopped_game_is_no_crash_and_a_second_start_needs_no_network) {
  ScopedEnv wait{"FAKE_GAME_WAIT", "1"};
  ui::App app = ui::App::create(started);
  ASSERT_TRUE(settle(app));
  ui::start_game(app, profile.id, {});
  ASSERT_TRUE(frames_until(app, [&] { return run(app, 1)->running && !app.busy; }));
  EXPECT_EQ(app.notice->text, "Minecraft started.");

  // Clearing the request log here means that any request recorded from now on came from the second
  // start.
  fake.clear_log();
  ui::start_game(app, profile.id, {});
  ASSERT_TRUE(frames_until(app, [&] { return run(app, 2) && run(app, 2)->running && !app.busy; }));
  for (const auto &request : fake.requests()) ADD_FAILURE() << request.host << request.path;

  // Stopped once they are up, not while Java is still starting.
  ASSERT_TRUE(frames_until(app, [&] {
    return std::ranges::all_of(app.running_games, [](const RunningGame &game) {
      return std::ranges::find(game.log, "waiting to be stopped") != game.log.end();
    });
  }));

  // Both runs are stopped on purpose; this must count as no crash: no error notice, no game log
  // window, no report.
  ui::stop_run(app, 1);
  ui::stop_run(app, 2);
  ASSERT_TRUE(ended_with_output(app, 1));
  ASSERT_TRUE(ended_with_output(app, 2));
  EXPECT_FALSE(app.notice && app.notice->is_error);
  EXPECT_FALSE(app.show_game_log);
  EXPECT_EQ(crash_report_count(), 0u);
}

TEST_F(GameStartTest, relaunch_target_starts_the_game_again_into_its_world) {
  ScopedEnv echo{"FAKE_GAME_ECHO_ARGS", "1"};
  // The fake game asks for a relaunch into the world "My World", which starts run 2.
  ScopedEnv relaunch{"FAKE_GAME_RELAUNCH", R"({"singleplayer": "My World"})"};
  ui::App app = ui::App::create(started);
  ASSERT_TRUE(settle(app));
  ui::start_game(app, profile.id, {});
  ASSERT_TRUE(frames_until(app, [&] { return run(app, 2) != nullptr; }));
  EXPECT_EQ(app.notice->text, "Reloading mods: Minecraft restarts and returns to your world…");
  // The relaunch file is consumed before run 2 begins.
  EXPECT_FALSE(fs::exists(profile_game_dir(profile.id) / "kelvane" / "relaunch.json"));

  ASSERT_TRUE(ended_with_output(app, 2));
  EXPECT_EQ(output_line_after(run(app, 2)->log, "arg --quickPlaySingleplayer"), "arg My World");
  // The first run's entry is gone, so only run 2 remains listed.
  EXPECT_EQ(app.running_games.size(), 1u) << "the first run's entry is pruned by the second start";
  EXPECT_EQ(crash_report_count(), 0u);
}

TEST_F(GameStartTest, the_mods_pages_reload_request_brings_the_game_back_into_its_world) {
  ScopedEnv echo{"FAKE_GAME_ECHO_ARGS", "1"};
  ScopedEnv answer{"FAKE_GAME_ANSWER_RELOAD", R"({"singleplayer": "Reloaded"})"};
  ui::App app = ui::App::create(started);
  ASSERT_TRUE(settle(app));
  ui::start_game(app, profile.id, {});
  ASSERT_TRUE(frames_until(app, [&] {
    const RunningGame *game = run(app, 1);
    // The fake game prints this line once it is ready to receive a reload request.
    return game && game->running && std::ranges::find(game->log, "waiting for a reload request") != game->log.end();
  }));
  // The request is written for the profile; the game reacts and answers with the world to come
  // back to.
  ASSERT_TRUE(ui::write_reload_request(profile));
  ASSERT_TRUE(frames_until(app, [&] { return run(app, 2) != nullptr; }));
  ASSERT_TRUE(ended_with_output(app, 2));
  EXPECT_EQ(output_line_after(run(app, 2)->log, "arg --quickPlaySingleplayer"), "arg Reloaded");
  EXPECT_EQ(crash_report_count(), 0u);
}

TEST_F(GameStartTest, two_profiles_of_one_version_install_and_start_at_once) {
  // Native libraries enough that both launches unpack them at the same time.
  std::vector<std::pair<std::string, std::string>> natives;
  // 200 native libraries of 20000 bytes each.
  for (int i = 0; i < 200; ++i)
    natives.emplace_back("linux/x64/libbulk" + std::to_string(i) + ".so", std::string(20000, 'n'));
  // A stored zip, so both launches unpack the same files into one shared natives folder at the
  // same time.
  mirror.add_library("net.kelvane:bulk:1.0:natives-linux", stored_zip(natives));
  mirror.publish();
  ui::App app = ui::App::create(started);
  ASSERT_TRUE(settle(app));
  ui::start_game(app, profile.id, {});
  ui::start_game(app, other.id, {});
  ASSERT_TRUE(ended_with_output(app, 1));
  ASSERT_TRUE(ended_with_output(app, 2));
  EXPECT_FALSE(app.notice && app.notice->is_error) << app.notice->text;
  // The last library unpacked is present after both runs.
  EXPECT_TRUE(fs::exists(data_path("versions") / profile.mc_version / "natives" / "libbulk199.so"));
}

TEST_F(GameStartTest, without_an_account_only_the_sign_in_notice_shows) {
  // No account is stored, so the start stops at once.
  save_account(std::nullopt);
  ui::App app = ui::App::create(started);
  ui::start_game(app, profile.id, {});
  ASSERT_TRUE(app.notice);
  EXPECT_EQ(app.notice->text, "Please sign in with Microsoft first.");
  EXPECT_TRUE(app.running_games.empty());
  EXPECT_FALSE(app.busy);
  // A refused start does not save the profile as the last one.
  EXPECT_FALSE(load_settings("en").last_profile);
}

TEST_F(GameStartTest, launch_merges_its_loader_choice_into_the_profile_as_edited_meanwhile) {
  // Replaces `profile` on disk with its Fabric copy, which keeps the same id.
  save_profiles({fabric_profile(), other});
  ui::App app = ui::App::create(started);
  ASSERT_TRUE(settle(app));
  ui::start_game(app, profile.id, {});
  // Edits made after start_game returned, while the launch is still running.
  app.profiles[0].name = "Renamed while starting";
  app.profiles[0].ram_override_mb = 2048;
  ASSERT_TRUE(ended_with_output(app, 1));

  // The in-memory list and the file agree: the user's name and memory stay, and the launch adds
  // the loader version and installed id.
  for (const auto &stored : {app.profiles, load_profiles()}) {
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].name, "Renamed while starting");
    EXPECT_EQ(stored[0].ram_override_mb, 2048u);
    EXPECT_EQ(stored[0].loader_version, "0.1.0");
    EXPECT_EQ(stored[0].installed_version_id, "fabric-loader-0.1.0-kelvane-1.0");
  }
}

TEST_F(GameStartTest, an_older_fabric_version_with_vulkan_gets_the_renderer_mod_before_the_game_starts) {
  FakeCatalogue catalogue{fake};
  catalogue.add_project({.id = "MRvulk01", .slug = "vulkanmod", .title = "VulkanMod"});
  // A Fabric build of the renderer mod for the release.
  catalogue.add_version({.project_id = "MRvulk01",
                         .game_versions = {std::string(FakeMirror::kRelease)},
                         .loaders = {"fabric"},
                         .file_name = "VulkanMod_kelvane-1.0.jar"});
  Settings settings = load_settings("en");
  settings.graphics = GraphicsApi::Vulkan;
  // Vulkan with the renderer mod option turned on is the case where the mod is fetched for the
  // profile.
  settings.vulkanmod_for_old_versions = true;
  save_settings(settings);
  save_profiles({fabric_profile(), other});
  ui::App app = ui::App::create(started);
  ASSERT_TRUE(settle(app));

  ui::start_game(app, profile.id, {});
  const fs::path renderer_mod = profile_mods_dir(profile.id) / "VulkanMod_kelvane-1.0.jar";
  bool present_at_start = false;
  ASSERT_TRUE(frames_until(app, [&] {
    const RunningGame *game = run(app, 1);
    // Checked at the first frame where the run has a start time, before it may have finished.
    if (!game || game->started_at_ms == 0) return false;
    present_at_start = fs::exists(renderer_mod);
    return true;
  })) << last_error;
  EXPECT_TRUE(present_at_start);
  ASSERT_TRUE(ended_with_output(app, 1));
  // The catalogue reports no faulty requests.
  EXPECT_EQ(catalogue.faults(), std::vector<std::string>{});
}

TEST_F(GameStartTest, launch_result_keeps_the_users_own_changes) {
  struct Case {
    std::string name;
    std::function<void(std::vector<Profile> &)> meanwhile;
    std::function<void(const std::vector<Profile> &)> check;
  };
  // The profile as it was when the launch began; `after` is what the launch produced.
  const Profile before = fabric_profile();
  Profile after = before;
  after.loader_version = "0.1.0";
  after.installed_version_id = "fabric-loader-0.1.0-kelvane-1.0";
  const std::vector<Case> cases = {
      {"deleted", [](std::vector<Profile> &profiles) { profiles.erase(profiles.begin()); },
       [&](const std::vector<Profile> &profiles) {
         EXPECT_TRUE(std::ranges::none_of(profiles, [&](const Profile &p) { return p.id == before.id; }));
       }},
      {"other game version", [](std::vector<Profile> &profiles) { profiles[0].mc_version = "1.20.1"; },
       [&](const std::vector<Profile> &profiles) {
         // Changing the game version drops the launch's loader version and installed id, since
         // they belonged to the old version.
         EXPECT_EQ(profiles[0].mc_version, "1.20.1");
         EXPECT_EQ(profiles[0].loader_version, "");
         EXPECT_EQ(profiles[0].installed_version_id, std::nullopt);
       }},
      {"own loader version", [](std::vector<Profile> &profiles) { profiles[0].loader_version = "0.2.0"; },
       [&](const std::vector<Profile> &profiles) {
         // A loader version chosen by the user wins, while the installed id is still taken from
         // the launch.
         EXPECT_EQ(profiles[0].loader_version, "0.2.0");
         EXPECT_EQ(profiles[0].installed_version_id, after.installed_version_id);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    save_profiles({before, other});
    ui::App app = ui::App::create(started);
    c.meanwhile(app.profiles);
    // The edit is written to disk too, so both copies can be compared after the merge.
    save_profiles(app.profiles);
    auto saved = std::make_shared<std::promise<void>>();
    auto on_disk = saved->get_future();
    app.apply(msg::ProfileSaved{after, before, std::move(saved)});
    // A ready future right after apply means the merged profile was saved before apply returned.
    EXPECT_EQ(on_disk.wait_for(0s), std::future_status::ready);
    c.check(app.profiles);
    c.check(load_profiles());
  }
}

TEST_F(GameStartTest, close_on_launch_ends_the_launcher_after_the_profile_is_on_disk) {
  // A companion profile of an older game version moves to 26.3 when it starts: here
  // 26.3 is the release under another name.
  Json doc = mirror.version_document(FakeMirror::kRelease);
  // The release's own version document, stored on disk as version 26.3.
  doc["id"] = "26.3";
  write_text(data_path("versions") / "26.3" / "26.3.json", to_pretty(doc));
  Profile companion = profile;
  // A companion profile, which is moved to 26.3 when it starts.
  companion.tamsor = true;
  {
    // Everything installed beforehand: the launch in the child process has no
    // fake server to talk to.
    save_profiles({companion, other});
    ui::App app = ui::App::create(started);
    ASSERT_TRUE(settle(app));
    ui::start_game(app, profile.id, {});
    ASSERT_TRUE(ended_with_output(app, 1));
    // The first launch installed everything and moved the profile to 26.3.
    ASSERT_EQ(load_profiles()[0].mc_version, "26.3");
  }
  // The profile goes back to its old version so the second launch must move it again.
  save_profiles({companion, other});
  Settings settings = load_settings("en");
  settings.close_on_launch = true;
  save_settings(settings);
  // The "fast" death test style forks the child right here, without running the test binary again.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        ui::App app = ui::App::create(started);
        ui::start_game(app, profile.id, {});
        // An interface slower than the launch's three seconds: the launcher must
        // still wait for the profile to be saved.
        std::this_thread::sleep_for(4s);
        for (;;) {
          // The child keeps drawing frames until the launcher ends it, and it must exit with code
          // 0.
          frames(app, 1);
          std::this_thread::sleep_for(5ms);
        }
      },
      ::testing::ExitedWithCode(0), "");
  // Read by the parent after the child exited: the moved profile reached the disk before the
  // launcher closed.
  EXPECT_EQ(load_profiles()[0].mc_version, "26.3");
}

} // namespace
} // namespace ke::test
