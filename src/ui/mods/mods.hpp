#pragma once
// The Mods page: searching the catalogues, filters, result cards, the project
// detail view with its description, versions and gallery, and every control that
// starts an installation. Its state is App::mods; its rules live in src/mods.

#include <optional>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "mods/records.hpp"
#include "ui/shell/app.hpp"
#include "ui/shell/colors.hpp"

namespace ke::ui {

// ---- Searching and opening (search.cpp) ----
// Starts one search from the page state, and the category load of the current
// catalogue and kind when that list was never asked for.
void start_mods_search(App &app);
// Opens the project on its Description tab; loads its page unless cached.
void ensure_project_page(App &app, ProjectHit hit);
// Sends the user to the Mods page to add content of a kind to a profile (none:
// no target), searching again when the page is next drawn.
void show_mods_for(App &app, std::optional<std::string> target, ContentKind kind);
// Forgets a deleted profile as the install target.
void forget_mods_target(App &app, const std::string &profile_id);
// Writes the reload request into the profile's game folder; false when it failed.
bool write_reload_request(const Profile &profile);

// ---- Shell message handlers (search.cpp) ----
void apply_search_results(App &app, std::uint64_t generation, std::vector<ProjectHit> hits, std::uint64_t total);
void apply_project_versions(App &app, std::string key, std::vector<ModVersion> versions);
void apply_versions_failed(App &app, const std::string &key);

// ---- Install controls (install.cpp) ----
void start_install_job(App &app, Profile profile, ModVersion version);
void start_new_profile_install_job(App &app, ProjectHit hit, std::optional<Profile> profile);
void start_modpack_install_job(App &app, ProjectHit hit, std::optional<ModVersion> version);
void install_buttons(App &app, const ProjectHit &hit);
void project_versions_table(const std::vector<ModVersion> &versions, App &app, const ProjectHit &hit,
                            const std::optional<Profile> &target);

// ---- Drawing (page.cpp, filters.cpp, detail.cpp) ----
// The whole page, as the page dispatcher draws it.
void mods_page(App &app);
void mods_filter_bar(App &app, bool &changed);
void source_switch(App &app, Color accent);
void project_detail_page(App &app, const ProjectHit &hit);
// The square icon of a project: its picture, or its letter on the colour.
void project_icon_tile(App &app, const std::optional<std::string> &icon_url, float side, std::string_view title,
                       Color color);
// A picture by address fitted into the box (never larger than it is unless
// `enlarge`), with a spinner while it loads and a placeholder when it cannot be
// shown; true when clicked.
bool web_image(App &app, const std::string &url, ImVec2 box, float rounding, bool clickable, bool enlarge = true);
// relative_days_text of a catalogue date against today.
std::string relative_date_text(std::string_view date);

} // namespace ke::ui
