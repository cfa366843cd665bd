#pragma once
// Look-up jobs that fill the interface's lists: they never touch the busy state.

#include <string>

#include "config/profile.hpp"
#include "ui/shell/app.hpp"

namespace ke::ui {

// The game's version list: the stored copy, then the fresh one (GameVersions), or
// Failed when neither can be had.
void start_version_manifest_job(App &app);

// The loader versions of one game version (LoaderVersions; empty when they cannot
// be listed).
void start_loader_versions_job(App &app, Loader loader, std::string game_version);

} // namespace ke::ui
