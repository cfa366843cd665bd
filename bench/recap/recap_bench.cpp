// The Recap page's costs:
// - the frame that reloads: load_recap_sessions over 20 game folders holding
//   10,000 session files plus both totals, next to cat of the same files to
//   /dev/null in the same run (goal: within 3x);
// - the steady frame with 1,000 sessions: both totals, and the whole page drawn
//   headless with both totals (goal: under 2 ms).

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "config/paths.hpp"
#include "recap/totals.hpp"
#include "support/temp_dir.hpp"
#include "ui/headless_frames.hpp"
#include "ui/shell/app.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kGames = 20;
constexpr int kFiles = 10'000;
// An odd number of runs makes the median a single middle run.
constexpr int kRuns = 7;
// 2026-03-01T00:00:00Z.
constexpr std::int64_t kMarchStart = 1'772'323'200'000;

std::string session_text(int i) {
  // Each session starts 331,000 ms after the previous one, beginning 20 days before kMarchStart;
  // 10,000 of them span 3.31e9 ms, about 38.3 days, so they end about 18 days after it.
  const std::int64_t start = kMarchStart - 20LL * 86'400'000 + static_cast<std::int64_t>(i) * 331'000;
  // Sessions whose index is a multiple of 3 get a play.example server and the rest an sp_world
  // one; ticks run from 20 × 600 to 20 × 1499.
  return "{\"start\": " + std::to_string(start) + ", \"end\": " + std::to_string(start + 3'600'000) +
         ", \"server\": \"" + (i % 3 ? "sp_world" + std::to_string(i % 7) : "play.example" + std::to_string(i % 5)) +
         "\", \"name\": \"World " + std::to_string(i % 7) + "\", \"ticks\": " + std::to_string(20 * (600 + i % 900)) +
         ", \"slots\": [120, 40, 300, 0, 5, 80, 900, 12, 1], \"stats\": {\"deaths\": " + std::to_string(i % 4) +
         ", \"mob_kills\": " + std::to_string(i % 17) +
         ", \"player_kills\": 1, \"walk_one_cm\": 120000, \"sprint_one_cm\": 80000, \"fall_one_cm\": 900, "
         "\"boat_one_cm\": 4000, \"jump\": 55}, \"placed\": {\"minecraft:stone\": 40, \"minecraft:oak_planks\": " +
         std::to_string(i % 50) + ", \"minecraft:glass\": 3, \"minecraft:torch\": 8}}";
}

std::vector<fs::path> write_sessions() {
  std::vector<fs::path> files;
  for (int i = 0; i < kFiles; ++i) {
    // i % kGames deals the files round-robin over the 20 folders, 500 each.
    const fs::path folder = data_path("instances") / ("game-" + std::to_string(i % kGames)) / "tamsor" / "recap";
    fs::create_directories(folder);
    files.push_back(folder / (std::to_string(i) + ".json"));
    // The temporary stream is flushed and closed at the end of the statement, before the next file
    // is written.
    std::ofstream(files.back()) << session_text(i);
  }
  return files;
}

template <class F> double median_ms(int runs, F &&f) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    f();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  // The median is the middle element after sorting; with 7 runs that is index 3.
  return times[times.size() / 2];
}

double headless_frame_ms(std::vector<Session> sessions) {
  bench_ui::HeadlessFrames frames;
  // -1 is returned when the fonts cannot be built, and it is printed as is.
  if (!frames.ready()) return -1;
  ui::App app = ui::App::create({});
  app.page = ui::Page::Recap;
  app.recap_sessions = std::move(sessions);
  // Loaded "in the future": the frames never reload.
  app.recap_loaded_at = 1e12;
  app.recap_period = RecapPeriod::month_of(2026, 3);
  const auto frame = [&] {
    ImGui::NewFrame();
    app.update();
    ImGui::Render();
  };
  // Ten untimed frames come first, so first-frame setup stays out of the median.
  for (int i = 0; i < 10; ++i) frame();
  return median_ms(301, frame);
}

int bench() {
  test::TempHome home;
  const auto files = write_sessions();
  const RecapPeriod march = RecapPeriod::month_of(2026, 3);

  std::size_t loaded = 0;
  const auto reload = [&] {
    auto sessions = load_recap_sessions();
    loaded = sessions.size();
    auto cur = aggregate_recap(sessions, march);
    auto prev = aggregate_recap(sessions, march.previous());
    // Sessions of one month and of the month before cannot outnumber all sessions, so the abort
    // fires only if the totals count wrongly.
    if (cur.sessions + prev.sessions > sessions.size()) std::abort();
  };
  const std::string cat =
      "find '" + (home.path() / "instances").string() + "' -name '*.json' -print0 | xargs -0 cat > /dev/null";
  // One untimed reload and one untimed cat come first, so that both timed sides start with the
  // files already read once.
  reload();
  if (std::system(cat.c_str()) != 0) return 1;
  const double reload_ms = median_ms(kRuns, reload);
  const double cat_ms = median_ms(kRuns, [&] {
    if (std::system(cat.c_str()) != 0) std::abort();
  });
  std::printf("reloading frame: %zu sessions in %d folders: %.1f ms; cat of the same files: %.1f ms; ratio %.2f "
              "(goal <= 3)\n",
              loaded, kGames, reload_ms, cat_ms, reload_ms / cat_ms);

  // Every tenth session: spread over February and March like the whole set.
  std::vector<Session> thousand;
  const std::vector<Session> all = load_recap_sessions();
  // Every tenth of the 10,000 loaded sessions gives the 1,000 used below.
  for (std::size_t i = 0; i < all.size(); i += 10) thousand.push_back(all[i]);
  const double totals_ms = median_ms(1001, [&] {
    auto cur = aggregate_recap(thousand, march);
    auto prev = aggregate_recap(thousand, march.previous());
    if (cur.sessions + prev.sessions > thousand.size()) std::abort();
  });
  const RecapTotals shown = aggregate_recap(thousand, march);
  // The page is drawn once with the sessions and once with none, so the cost of the sessions can
  // be read from the difference.
  const double frame_ms = headless_frame_ms(thousand);
  const double empty_frame_ms = headless_frame_ms({});
  std::printf("steady frame, %zu sessions (%llu in the month shown): both totals %.3f ms; whole page drawn headless "
              "%.3f ms, without sessions %.3f ms (goal < 2)\n",
              thousand.size(), static_cast<unsigned long long>(shown.sessions), totals_ms, frame_ms, empty_frame_ms);
  return 0;
}

} // namespace
} // namespace ke

int main() { return ke::bench(); }
