// Starting catalogue searches and opening projects, and what the shell does with
// their replies.
#include <filesystem>

#include "config/paths.hpp"
#include "core/files.hpp"
#include "mods/display.hpp"
#include "mods/jobs.hpp"
#include "mods/requests.hpp"
#include "ui/mods/mods.hpp"
#include "ui/shell/game_start.hpp"
#include "ui/shell/widgets/widgets.hpp"

namespace ke::ui {

// Captures source, kind, sort, query and key by value, so the search job never reads the page
// state that later clicks change. The only link between this search and its reply is the
// generation number.
void start_mods_search(App &app) {
  ModsPageState &mods = app.mods;
  mods.searching = true;
  mods.searched_once = true;
  // Each search gets a new number, which apply_search_results compares on arrival. For example, if
  // search 4 is still running when search 5 starts, the results tagged 4 no longer match 5 and are
  // dropped.
  const std::uint64_t generation = ++mods.search_generation;
  SearchQuery query = build_search_query(mods, app.profiles);
  const std::string key = app.settings.curseforge_api_key;
  start_job(app.job_link(),
            [generation, source = mods.source, kind = mods.kind, sort = mods.sort, query = std::move(query),
             key](const JobLink &link) { search_job(generation, source, kind, sort, query, key, link); });
  // try_emplace leaves an existing entry alone, so inserted is true only the first time a (source,
  // kind) pair is seen. The categories job then runs once per pair for the run, whatever its
  // reply.
  auto [entry, inserted] = mods.category_cache.try_emplace({mods.source, mods.kind});
  if (inserted) {
    start_job(app.job_link(), [source = mods.source, kind = mods.kind, key](const JobLink &link) {
      categories_job(source, kind, key, link);
    });
  }
}

// The project page is fetched only when its id is not yet cached. Every open still resets the tab
// to Description and replaces the open project.
void ensure_project_page(App &app, ProjectHit hit) {
  ModsPageState &mods = app.mods;
  if (!mods.project_page_cache.contains(hit.id)) {
    start_job(app.job_link(), [source = hit.source, id = hit.id, key = app.settings.curseforge_api_key](
                                  const JobLink &link) { project_page_job(source, id, key, link); });
  }
  mods.detail_tab = DetailTab::Description;
  // A version list that failed for the project before is asked for again.
  mods.failed_versions_keys.clear();
  mods.open_project = std::move(hit);
}

void show_mods_for(App &app, std::optional<std::string> target, ContentKind kind) {
  ModsPageState &mods = app.mods;
  // Only a call with a target drops the cached version lists, so lists fetched for another profile
  // are not reused. Setting searched_once to false undoes what start_mods_search set.
  if (target) mods.project_versions_cache.clear();
  mods.target_profile = std::move(target);
  mods.kind = kind;
  mods.searched_once = false;
  app.page = Page::Mods;
}

void forget_mods_target(App &app, const std::string &profile_id) {
  // Comparing an empty optional with the id is false, so with no target this returns before
  // touching the world.
  if (app.mods.target_profile != profile_id) return;
  app.mods.target_profile.reset();
  app.mods.target_world.reset();
}

// Returns false when the folder cannot be created or the atomic write fails. A folder that already
// exists leaves ec unset.
bool write_reload_request(const Profile &profile) {
  const std::filesystem::path dir = relaunch_exchange_dir(profile.id);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return false;
  return write_file_atomic(dir / kRelaunchRequestName, "1").has_value();
}

void apply_search_results(App &app, std::uint64_t generation, std::vector<ProjectHit> hits, std::uint64_t total) {
  ModsPageState &mods = app.mods;
  // A stale reply returns before searching is cleared, so a newer search still in flight keeps
  // showing as searching.
  if (generation != mods.search_generation) return;
  mods.searching = false;
  for (const ProjectHit &hit : hits)
    if (hit.icon_url) app.web_images.request(*hit.icon_url, app.job_link(), display_scale());
  mods.results = std::move(hits);
  mods.result_total = total;
  // The flag is consumed only when something is actually opened. An empty result list leaves it
  // set for the next search's results.
  if (app.open_first_hit && !mods.open_project && !mods.results.empty()) {
    app.open_first_hit = false;
    ensure_project_page(app, mods.results.front());
  }
}

void apply_project_versions(App &app, std::string key, std::vector<ModVersion> versions) {
  // Overwrites any earlier entry for the key, including a placeholder, with a list marked true.
  app.mods.project_versions_cache[std::move(key)] = VersionsEntry{true, std::move(versions)};
}

void apply_versions_failed(App &app, const std::string &key) {
  // The placeholder goes; the tab asks again when it is next opened rather than
  // at once, so an unreachable catalogue is not asked every frame.
  app.mods.project_versions_cache.erase(key);
  app.mods.failed_versions_keys.insert(key);
}

std::string relative_date_text(std::string_view date) {
  // When today's day number is unavailable, nullopt goes straight to relative_days_text without
  // parsing the date.
  auto today = today_day_number();
  return relative_days_text(today ? parse_date_prefix(date, *today) : std::nullopt);
}

} // namespace ke::ui
