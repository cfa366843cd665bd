// Starting a game for a profile, and its end: crash report, relaunch, notice.
#include "ui/shell/game_start.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <thread>

#include "config/paths.hpp"
#include "core/files.hpp"
#include "core/json.hpp"
#include "game/launch/launch_job.hpp"
#include "i18n/i18n.hpp"
#include "mods/install.hpp"
#include "recap/crash_reports.hpp"
#include "wardrobe/wardrobe.hpp"

namespace ke::ui {
namespace {

namespace fs = std::filesystem;

// What the companion mod and the launcher exchange about a relaunch, in the game
// folder's "kelvane" folder.
constexpr std::string_view kRelaunchTarget = "relaunch.json";

// The pointer goes stale as soon as running_games is resized or has elements erased.
RunningGame *find_run(std::vector<RunningGame> &games, std::uint64_t run_id) {
  auto it = std::ranges::find(games, run_id, &RunningGame::run_id);
  return it == games.end() ? nullptr : &*it;
}

Profile *find_profile_mut(std::vector<Profile> &profiles, std::string_view id) {
  auto it = std::ranges::find(profiles, id, &Profile::id);
  return it == profiles.end() ? nullptr : &*it;
}

// A launch's change to one field reaches the stored profile unless the user has
// changed that field since the launch started.
template <class T> void take_change(T &current, const T &before, const T &after) {
  // Example: the loader version was A at launch and the launch made it B; if the stored value is
  // still A it becomes B, but a C chosen meanwhile stays. When after equals before, nothing is
  // written.
  if (after != before && current == before) current = after;
}

} // namespace

fs::path relaunch_exchange_dir(std::string_view profile_id) { return profile_game_dir(profile_id) / "kelvane"; }

void start_game(App &app, std::string profile_id, std::vector<std::string> extra_game_args) {
  const Profile *found = app.find_profile(profile_id);
  if (!found) return;
  // The launch job works on this snapshot; its changes come back through merge_launched_profile.
  Profile profile = *found;
  if (!app.account) {
    app.error_notice(tr("error.login_first"));
    return;
  }
  Account account = *app.account;

  // Saved before launching, so the last-used profile is kept even if the launch fails.
  app.settings.last_profile = profile_id;
  save_settings(app.settings);
  save_profiles(app.profiles);

  // Only finished runs of this profile are dropped, so the new run replaces the old one's log;
  // running games and other profiles' runs stay.
  std::erase_if(app.running_games, [&](const RunningGame &g) { return !g.running && g.profile_id == profile_id; });
  // The counter is incremented before use, so the first run id is 1.
  const std::uint64_t run_id = ++app.run_counter;
  GameProcessSlot slot = std::make_shared<ProcessSlot>();
  // Recorded before the job starts, so that messages about run_id can find the run; the same slot
  // also goes into the request.
  app.running_games.push_back(RunningGame{profile_id, {}, slot, run_id, 0, false, false});

  // A cape that cannot be copied never stops a launch.
  (void)deploy_active_cape(profile_game_dir(profile_id));
  const fs::path exchange = relaunch_exchange_dir(profile_id);
  std::error_code ignored;
  // Request and target files left by an earlier run are removed so that they cannot trigger a
  // relaunch when this run ends; a missing file is ignored.
  fs::remove(exchange / kRelaunchRequestName, ignored);
  fs::remove(exchange / kRelaunchTarget, ignored);

  app.launching_profile = profile_id;
  Settings settings = app.settings;
  // Each launch gets a fresh cancel flag, which is shared with the job through the request.
  app.launch_cancel = std::make_shared<std::atomic<bool>>(false);
  app.launching = true;
  JobLink link = app.begin_busy_job(tr_with("status.preparing", {profile.name}));

  LaunchRequest request{.link = link,
                        .settings = std::move(settings),
                        .account = std::move(account),
                        .profile = std::move(profile),
                        .extra_game_args = std::move(extra_game_args),
                        .cancel = app.launch_cancel,
                        .process = std::move(slot),
                        .run_id = run_id,
                        .ensure_vulkanmod = &ensure_vulkanmod};
  start_job(std::move(link),
            [request = std::move(request)](const JobLink &) mutable { launch_game_job(std::move(request)); });
}

void stop_run(App &app, std::uint64_t run_id) {
  RunningGame *game = find_run(app.running_games, run_id);
  // Nothing happens for an unknown run, a finished run or a run without a process slot.
  if (!game || !game->running || !game->process) return;
  // stopped_by_user is set only when stop_game reports success, so after a failed stop a non-zero
  // exit still counts as a crash.
  if (stop_game(*game->process)) game->stopped_by_user = true;
}

std::vector<std::string> quick_play_args(std::string_view relaunch_json) {
  // Duplicate keys resolve to the last value; text that is not JSON, or not an object, gives no
  // arguments.
  auto target = parse_json(relaunch_json, DuplicateKeys::LastWins);
  if (!target || !target->is_object()) return {};
  const auto named = [&](const char *key) -> std::optional<std::string> {
    auto it = target->find(key);
    // A key that is missing, is not a string or is empty counts as absent.
    if (it == target->end() || !it->is_string() || it->get_ref<const std::string &>().empty()) return std::nullopt;
    return it->get<std::string>();
  };
  // Single-player wins when both keys are set; with an empty "singleplayer" and "multiplayer" set
  // to "host", the result is --quickPlayMultiplayer host.
  if (auto world = named("singleplayer")) return {"--quickPlaySingleplayer", *world};
  if (auto server = named("multiplayer")) return {"--quickPlayMultiplayer", *server};
  return {};
}

void handle_game_exited(App &app, std::uint64_t run_id, std::int32_t exit_code) {
  RunningGame *game = find_run(app.running_games, run_id);
  if (!game) return;
  game->running = false;
  // Copied out because start_game below erases this profile's finished runs, which would leave
  // game dangling.
  const std::string profile_id = game->profile_id;
  const std::uint64_t started_at_ms = game->started_at_ms;
  const std::vector<std::string> log = game->log;
  // The watcher reports a user stop as 1; either record of the stop counts.
  const bool stopped = game->stopped_by_user || (game->process && game->process->stopped_by_user);
  // Only a non-zero exit the user did not ask for is abnormal; exit code 0 never writes a report.
  const bool abnormal = !stopped && exit_code != 0;

  std::optional<fs::path> report;
  if (abnormal) {
    // No report is written when the profile has been deleted meanwhile.
    if (const Profile *profile = app.find_profile(profile_id))
      report = write_crash_report(*profile, exit_code, started_at_ms, log);
  }

  // A relaunch target takes precedence over the crash notice, though a crash report has already
  // been written.
  if (app.find_profile(profile_id)) {
    const fs::path target = relaunch_exchange_dir(profile_id) / kRelaunchTarget;
    if (auto text = read_file(target)) {
      std::error_code ignored;
      // The target is removed before relaunching, so each target file starts only one relaunch.
      fs::remove(target, ignored);
      app.info_notice(tr("status.relaunching"));
      start_game(app, profile_id, quick_play_args(*text));
      return;
    }
  }
  if (!abnormal) return;
  app.show_game_log = true;
  app.error_notice(tr_with("error.game_crashed", {std::to_string(exit_code)}));
  // A crash without a report, because the profile is gone or no report was written, still gets the
  // notice.
  if (!report) return;
  // The new report is the selected one when the user opens the Crash logs page.
  refresh_crash_list(app.crash_page);
  app.crash_page.selected = *report;
}

void merge_launched_profile(App &app, const Profile &launched_from, const Profile &after_launch) {
  Profile *current = find_profile_mut(app.profiles, after_launch.id);
  if (!current) return;
  take_change(current->mc_version, launched_from.mc_version, after_launch.mc_version);
  // The loader install belongs to the game version and loader it was made for.
  if (current->loader == launched_from.loader && current->mc_version == after_launch.mc_version) {
    take_change(current->loader_version, launched_from.loader_version, after_launch.loader_version);
    take_change(current->installed_version_id, launched_from.installed_version_id, after_launch.installed_version_id);
  }
  save_settings(app.settings);
  save_profiles(app.profiles);
}

} // namespace ke::ui
