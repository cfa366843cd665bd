/*
 * Starts background jobs that fetch the game version list and one game version's loader versions.
 * Each job posts its result as a message through its link and never captures App.
 */
#include "ui/shell/lookup_jobs.hpp"

#include "game/loaders/loaders.hpp"
#include "game/versions/versions.hpp"

namespace ke::ui {

void start_version_manifest_job(App &app) {
  start_job(app.job_link(), [](const JobLink &link) {
    run_version_manifest_steps(
        {.versions = [&](std::vector<VersionEntry> versions) { link.post(msg::GameVersions{std::move(versions)}); },
         .failed = [&](const Error &error) { link.post(msg::Failed{error.to_string()}); }});
  });
}

void start_loader_versions_job(App &app, Loader loader, std::string game_version) {
  start_job(app.job_link(), [loader, game_version = std::move(game_version)](const JobLink &link) {
    link.post(msg::LoaderVersions{loader, game_version, loader_versions_or_empty(loader, game_version)});
  });
}

} // namespace ke::ui
