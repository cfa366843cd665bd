// A warm launch of the generated version (100 libraries, 4,000 asset objects):
// the time from start_game until the game process has started, next to sha1sum
// in 16 processes over the same files in the same run.
//
// Goal: the warm launch within 1.3x of the parallel sha1sum.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>
#include <vector>

#include "config/paths.hpp"
#include "game_files/bench_mirror.hpp"
#include "support/fake_auth.hpp"
#include "support/fake_mirror.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"
#include "ui/shell/game_start.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;

// Applies job messages until the run's game has started, or the launch ended
// without one. Gives the seconds since `start`.
std::optional<double> until_started(ui::App &app, std::uint64_t run_id, Clock::time_point start) {
  while (true) {
    app.drain_messages();
    for (const auto &game : app.running_games)
      if (game.run_id == run_id && game.started_at_ms != 0)
        return std::chrono::duration<double>(Clock::now() - start).count();
    if (!app.busy) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// Every file the launch checks: libraries, client jar, logging file, assets.
std::vector<fs::path> installed_files() {
  std::vector<fs::path> files;
  for (const char *folder : {"libraries", "assets/objects", "assets/log_configs"}) {
    const fs::path root = data_path(folder);
    for (const auto &entry : fs::recursive_directory_iterator(root))
      if (entry.is_regular_file()) files.push_back(entry.path());
  }
  files.push_back(data_path("versions") / test::FakeMirror::kRelease /
                  (std::string(test::FakeMirror::kRelease) + ".jar"));
  return files;
}

int bench() {
  test::TempHome home;
  test::FakeServer fake;
  test::ScopedFakeRouting routed(fake);
  test::FakeMirror mirror(fake);
  test::FakeAuth auth(fake);
  test::ScopedEnv exit_code("FAKE_GAME_EXIT", "0");
  mirror.set_client_jar(test::read_text(KE_FAKE_GAME_JAR));
  mirror.set_main_class("FakeGame");
  bench_mirror::fill_mirror(mirror);

  Settings settings = Settings::defaults("en");
  settings.min_ram_mb = 32;
  settings.max_ram_mb = 256;
  settings.enable_native_mods = false;
  save_settings(settings);
  save_account(Account{"Steve", "069a79f444e94726a5befca90e38aaf5", test::FakeAuthScript{}.mc_token,
                       "ms-refresh-stored", "2535400000000000", 4'000'000'000ull, true});
  Profile profile = Profile::create();
  profile.mc_version = std::string(test::FakeMirror::kRelease);
  save_profiles({profile});

  ui::App app = ui::App::create({});
  ui::start_game(app, profile.id, {});
  if (!until_started(app, app.run_counter, Clock::now())) {
    std::cerr << "cold launch failed: " << (app.notice ? app.notice->text : "") << "\n";
    return 1;
  }

  std::vector<double> warm;
  for (int i = 0; i < kRuns; ++i) {
    while (app.busy) app.drain_messages(); // the previous launch's end
    const auto start = Clock::now();
    ui::start_game(app, profile.id, {});
    auto seconds = until_started(app, app.run_counter, start);
    if (!seconds) {
      std::cerr << "warm launch failed: " << (app.notice ? app.notice->text : "") << "\n";
      return 1;
    }
    warm.push_back(*seconds);
  }
  std::ranges::sort(warm);
  const auto files = installed_files();
  auto sha1sum = bench_mirror::parallel_sha1sum(files);
  if (!sha1sum) {
    std::cerr << sha1sum.error().to_string() << "\n";
    return 1;
  }
  std::printf("files: %zu; warm launches: %d\n", files.size(), kRuns);
  std::printf("warm launch (median)  %7.3f s   sha1sum x %d  %7.3f s   ratio %.2f (goal <= 1.30)\n", warm[kRuns / 2],
              bench_mirror::kParallel, *sha1sum, warm[kRuns / 2] / *sha1sum);
  return 0;
}

} // namespace
} // namespace ke

int main() { return ke::bench(); }
