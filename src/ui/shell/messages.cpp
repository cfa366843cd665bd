// What each job message does to the application state.
#include <chrono>

#include "i18n/i18n.hpp"
#include "ui/mods/mods.hpp"
#include "ui/shell/app.hpp"
#include "ui/shell/game_start.hpp"
#include "ui/shell/sign_in.hpp"
#include "ui/skin/skin.hpp"

namespace ke::ui {
namespace {

// Once a run's log reaches kLogCap lines, the oldest kLogTrim are removed in one erase. The log
// goes from 5000 to 4000 lines, then to 4001 with the new line, so the costly erase at the front
// happens once every 1000 lines rather than on every line.
constexpr std::size_t kLogCap = 5000;
constexpr std::size_t kLogTrim = 1000;

// Wall-clock milliseconds since the Unix epoch, kept as a run's start time. It uses system_clock,
// so the value is a calendar time and not a monotonic one.
std::uint64_t unix_ms_now() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// A linear search by run id. It returns null when the run is not listed, and each caller then
// drops its message.
RunningGame *find_run(std::vector<RunningGame> &games, std::uint64_t run_id) {
  for (RunningGame &g : games)
    if (g.run_id == run_id) return &g;
  return nullptr;
}

// Done and Failed end the busy state, the launch, the progress bar and the
// sign-in code window only when they come from the job that owns them: a look-up
// job's failure must not end another job's work.
void end_job(App &app, std::uint64_t job) {
  // Id 0 is rejected first because busy_job holds 0 when nothing is busy. Without this check, a
  // message carrying id 0 would match the idle state.
  if (job == 0 || job != app.busy_job) return;
  app.busy = false;
  app.busy_job = 0;
  app.launching = false;
  app.launching_profile.reset();
  app.progress.reset();
  app.status_text.clear();
  app.device_code_prompt.reset();
}

// Merges the lambdas into one callable with every operator() overloaded, so std::visit picks the
// handler by the message's alternative type. The deduction guide lets Overload{...} be written
// without template arguments.
template <class... F> struct Overload : F... { using F::operator()...; };
template <class... F> Overload(F...) -> Overload<F...>;

} // namespace

// Each handler moves its payload out of the message, which is why the alternatives are taken by
// non-const reference.
void App::apply(AppMsg message) {
  std::visit(
      Overload{
          [&](msg::Status &m) { status_text = std::move(m.text); },
          [&](msg::Progress &m) { progress = m.value; },
          [&](msg::Done &m) {
            // Ending the job first clears busy, and the status bar shows a notice only when not
            // busy, so the info notice appears at once.
            end_job(*this, m.job);
            if (m.text) info_notice(std::move(*m.text));
          },
          [&](msg::Failed &m) {
            end_job(*this, m.job);
            // The search flag is cleared on every failure, whichever job failed. A non-empty
            // versions_key marks the failure as a versions look-up, which is cleaned up
            // separately.
            mods.searching = false;
            if (!m.versions_key.empty()) apply_versions_failed(*this, m.versions_key);
            error_notice(std::move(m.text));
          },
          [&](msg::AutofixFinished &m) {
            autofix_report = AutofixReportView{std::move(m.profile_name), std::move(m.report)};
          },
          [&](msg::GameVersions &m) { game_versions = std::move(m.versions); },
          [&](msg::ShowDeviceCode &m) { device_code_prompt = std::move(m.code); },
          [&](msg::AccountUpdated &m) {
            // A result whose generation differs from account_generation is dropped, so work
            // started under another generation cannot overwrite the current account.
            if (m.generation != account_generation) return;
            // changed is true on a first sign-in or when the uuid differs. A result with the same
            // uuid keeps the skin and starts no further account job.
            bool changed = !account || account->uuid != m.account.uuid;
            if (changed) forget_account_skin(wardrobe);
            save_account(m.account);
            account = std::move(m.account);
            if (changed && ctx.start_up_jobs) start_account_job(*this); // test Apps start no network jobs
          },
          [&](msg::McProfileLoaded &m) {
            if (m.generation != account_generation) return;
            // The slim flag changes only when active_skin_slim finds a value; otherwise the
            // previous setting stays.
            if (auto slim = active_skin_slim(m.profile)) wardrobe.account_slim = *slim;
            mc_profile = std::move(m.profile);
          },
          [&](msg::SkinImage &m) {
            if (m.generation != account_generation) return;
            // The PNG bytes are viewed as chars without being copied; the view is only valid
            // during this call.
            load_current_skin_texture(wardrobe, wardrobe_context(*this),
                                      std::string_view(reinterpret_cast<const char *>(m.png.data()), m.png.size()));
          },
          [&](msg::CapeImage &m) {
            if (m.generation != account_generation) return;
            load_cape_texture(wardrobe, wardrobe_context(*this), m.cape_id,
                              std::string_view(reinterpret_cast<const char *>(m.png.data()), m.png.size()));
          },
          [&](msg::LoaderVersions &m) {
            // Keyed by loader and game version; a later answer for the same pair replaces the
            // earlier one.
            loader_versions_cache[{m.loader, m.game_version}] = std::move(m.versions);
          },
          [&](msg::ProfileSaved &m) {
            if (m.launched_from)
              merge_launched_profile(*this, *m.launched_from, m.profile);
            else
              upsert_profile(std::move(m.profile));
            // The promise is fulfilled only after the profile list has been updated, so whoever
            // waits on it sees the saved profile.
            if (m.saved) m.saved->set_value();
          },
          [&](msg::ModsInstalled &m) {
            mods.target_profile = m.profile_id;
            // Cached project versions are cleared so they are fetched again after the install.
            mods.project_versions_cache.clear();
            std::string names;
            // Joined with ", ": the names a, b, c give "a, b, c", and an empty list gives an empty
            // string.
            for (const std::string &n : m.names) names += (names.empty() ? "" : ", ") + n;
            info_notice(tr_with("status.mod_installed", {std::string_view(names)}));
          },
          [&](msg::MarkInstalled &m) { mods.installed_projects.insert(std::move(m.key)); },
          [&](msg::GameLog &m) {
            RunningGame *game = find_run(running_games, m.run_id);
            if (!game) return;
            if (game->log.size() >= kLogCap) game->log.erase(game->log.begin(), game->log.begin() + kLogTrim);
            game->log.push_back(std::move(m.line));
          },
          [&](msg::SelectProfile &m) { selected_profile = std::move(m.profile_id); },
          [&](msg::GameStarted &m) {
            RunningGame *game = find_run(running_games, m.run_id);
            // A start for a run that is no longer listed is ignored. Otherwise the run is marked
            // running, its start is stamped and any earlier user-stop flag is cleared.
            if (!game) return;
            game->running = true;
            game->started_at_ms = unix_ms_now();
            game->stopped_by_user = false;
          },
          [&](msg::GameExited &m) { handle_game_exited(*this, m.run_id, m.exit_code); },
          [&](msg::SearchResults &m) { apply_search_results(*this, m.search_generation, std::move(m.hits), m.total); },
          [&](msg::Categories &m) {
            mods.category_cache[{m.source, m.kind}] = std::move(m.categories);
          },
          [&](msg::ProjectPageLoaded &m) { mods.project_page_cache[m.project_id] = std::move(m.page); },
          [&](msg::ProjectVersions &m) { apply_project_versions(*this, std::move(m.key), std::move(m.versions)); },
          // Whether or not the window is open: the list of the scan that ends last stays.
          [&](msg::ImportCandidates &m) { import.candidates = std::move(m.candidates); },
      },
      message);
}

void App::drain_messages() {
  while (auto message = rx.try_recv()) apply(std::move(*message));
}

} // namespace ke::ui
