/*
 * Creates, tears down and serves the launcher's App state. create clears stale temporaries, loads
 * the settings and applies their language and plug-in switch, opens the message channel, reads the
 * start page and KE_PROFILE, loads profiles and the account, and starts the start-up jobs only
 * when the shell context asks for them. on_exit asks the jobs to stop before saving and waits for
 * them before the wardrobe is replaced. Job links carry the sender, the repaint handle, a busy-job
 * number and the account generation, and every profile change is written to disk at once.
 */
#include "ui/shell/app.hpp"

#include <cstdlib>

#include "app/startup.hpp"
#include "config/paths.hpp"
#include "config/record.hpp"
#include "i18n/i18n.hpp"
#include "plugins/plugins.hpp"
#include "ui/clips/clips.hpp"
#include "ui/mods/mods.hpp"
#include "ui/shell/lookup_jobs.hpp"
#include "ui/shell/sign_in.hpp"
#include "wardrobe/wardrobe.hpp"

namespace ke::ui {
namespace {

std::optional<std::string_view> env(const char *name) {
  const char *value = std::getenv(name);
  // An unset variable becomes nullopt; a set one, even empty, is a value.
  if (!value) return std::nullopt;
  return std::string_view(value);
}

} // namespace

Page start_page_from(std::optional<std::string_view> value) {
  if (!value) return Page::Play;
  // "mods-detail" opens Mods like "mods"; create separately raises open_first_hit for it.
  static const std::pair<std::string_view, Page> kPages[] = {
      {"profiles", Page::Profiles}, {"mods", Page::Mods},       {"mods-detail", Page::Mods}, {"recap", Page::Recap},
      {"clips", Page::Clips},       {"crashes", Page::Crashes}, {"settings", Page::Settings}};
  for (const auto &[name, page] : kPages)
    if (*value == name) return page;
  return Page::Play;
}

App App::create(ShellContext ctx) {
  boot_trace("window + renderer");
  App app;
  // Saves cut short by a kill left their temporaries beside the records.
  remove_stale_temporaries(data_dir());
  app.settings = load_settings(system_language());
  set_language(app.settings.language);
  scan_plugins(app.settings.enable_native_mods);
  auto [tx, rx] = make_channel<AppMsg>();
  app.tx = std::move(tx);
  app.rx = std::move(rx);
  app.ctx = std::move(ctx);
  app.page = start_page_from(env("KE_START_PAGE"));
  // An unset variable compares unequal to the literal, so the flag stays false.
  app.open_first_hit = env("KE_START_PAGE") == "mods-detail";
  app.profiles = load_profiles();
  app.account = load_account();
  // KE_PROFILE's value is the path the benchmark report is written to.
  if (auto path = env("KE_PROFILE")) app.perf_trace = PerfTrace{std::string(*path), {}, 0, {}};
  if (app.ctx.start_up_jobs) {
    start_version_manifest_job(app);
    start_account_job(app);
  }
  // The first catalogue search, before the first frame.
  if (app.ctx.start_up_jobs) start_mods_search(app);
  return app;
}

bool App::on_exit() {
  // Stopping is requested before saving, so jobs wind down while the files are written.
  jobs.owner()->request_stop();
  stop_clips_page(clips_page);
  save_settings(settings);
  save_profiles(profiles);
  bool ended = jobs.owner()->shutdown();
  // The wardrobe's textures go back to the renderer while it still exists.
  wardrobe = WardrobeState::create();
  return ended;
}

std::array<float, 4> App::clear_color() { return {9 / 255.0f, 9 / 255.0f, 9 / 255.0f, 180 / 255.0f}; }

// Busy-job number 0: a look-up job never owns or ends the busy state.
JobLink App::job_link() const { return JobLink{tx, ctx.repaint, 0, account_generation, jobs.owner()}; }

JobLink App::begin_busy_job(std::string status) {
  busy = true;
  status_text = std::move(status);
  progress.reset();
  // Every busy job gets a fresh number, so an older job's Done or Failed cannot end a newer busy
  // state.
  busy_job = ++job_counter;
  return JobLink{tx, ctx.repaint, busy_job, account_generation, jobs.owner()};
}

void App::upsert_profile(Profile profile) {
  // Replaces the profile with the same id, otherwise appends it.
  auto it = std::find_if(profiles.begin(), profiles.end(), [&](const Profile &p) { return p.id == profile.id; });
  if (it != profiles.end())
    *it = std::move(profile);
  else
    profiles.push_back(std::move(profile));
  save_settings(settings);
  save_profiles(profiles);
}

void App::log_out() {
  account.reset();
  mc_profile.reset();
  forget_account_skin(wardrobe);
  // Raised before saving, so messages from account jobs started before the sign-out are told
  // apart.
  ++account_generation;
  save_account(std::nullopt);
}

void App::info_notice(std::string text) { notice = Notice{std::move(text), false, 0.0}; }
void App::error_notice(std::string text) { notice = Notice{std::move(text), true, 0.0}; }

const Profile *App::find_profile(std::string_view id) const {
  for (const Profile &p : profiles)
    if (p.id == id) return &p;
  return nullptr;
}

} // namespace ke::ui
