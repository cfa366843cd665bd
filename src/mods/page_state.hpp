#pragma once
// What the Mods page keeps between frames, and the rules that turn it into a
// search, cache keys, page buttons and install targets. No GUI: the page draws
// from this state and the shell's message handlers fill it.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/profile.hpp"
#include "game/versions/versions.hpp"
#include "mods/markdown.hpp"
#include "mods/records.hpp"

namespace ke {

enum class DetailTab : std::uint8_t { Description = 0, Versions = 1, Gallery = 2 };

// A version list as the versions tab knows it: asked for and not answered yet,
// answered (possibly empty), or failed (the entry is then dropped, so the tab asks
// again).
struct VersionsEntry {
  bool received = false;
  std::vector<ModVersion> versions;
};

struct ModsPageState {
  std::string search_text;
  std::optional<std::string> target_profile;
  std::vector<ProjectHit> results;
  std::map<std::pair<CatalogSource, ContentKind>, std::vector<Category>> category_cache;
  std::vector<std::string> selected_categories;
  std::optional<std::string> game_version_filter;
  std::map<std::string, VersionsEntry> project_versions_cache;
  // Keys whose request failed: not asked again until the versions tab is opened
  // anew.
  std::set<std::string> failed_versions_keys;
  std::optional<ProjectHit> open_project;
  std::map<std::string, ProjectPage> project_page_cache;
  std::set<std::string> installed_projects;
  std::optional<std::string> target_world;
  MarkdownCache markdown_cache;
  std::uint64_t result_page = 0;
  std::uint64_t result_total = 0;
  std::uint64_t search_generation = 0;
  CatalogSource source = CatalogSource::Modrinth;
  bool searching = false;
  bool searched_once = false;
  bool only_compatible = true;
  DetailTab detail_tab = DetailTab::Description;
  ContentKind kind = ContentKind::Mod;
  SortOrder sort = SortOrder::Relevance;
  std::optional<Loader> loader_filter;
};

// The target profile when it decides the search: not for modpacks, and only
// while the id names a profile of the list.
const Profile *search_target(const ModsPageState &state, const std::vector<Profile> &profiles);

// The query of the next search.
SearchQuery build_search_query(const ModsPageState &state, const std::vector<Profile> &profiles);

// Pages of a total: rounded up, at least 1.
std::uint64_t result_page_count(std::uint64_t total);

// The page buttons' indices: 0, the last, and two either side of the current one,
// ascending without repeats.
std::vector<std::uint64_t> pager_indices(std::uint64_t pages, std::uint64_t current);

// "<project id>|<target id>" while only compatible versions are shown for a set
// target, else "<project id>|".
std::string versions_cache_key(const ModsPageState &state, std::string_view project_id);

// "pack:<project id>" for modpacks, else "<target id or empty>:<project id>".
std::string installed_key(ContentKind kind, const std::optional<std::string> &target, std::string_view project_id);

// The profiles an add-to menu offers: modded ones for mods and modpacks, every one
// for the other kinds, in list order.
std::vector<Profile> eligible_profiles(const std::vector<Profile> &profiles, ContentKind kind);

// The ids of the release entries, in list order.
std::vector<std::string> release_version_list(const std::vector<VersionEntry> &versions);

// The sections of the filter column: the target choice (not for modpacks), and the
// loader and game version filters where no target decides them.
struct FilterSections {
  bool target = false;
  bool loader = false;
  bool game_version = false;
};
FilterSections filter_sections(const ModsPageState &state);

// Ticks or unticks a category: appended once, or every occurrence removed.
void toggle_category(ModsPageState &state, const std::string &id, bool ticked);

// The versions tab's checkbox: the list under the key of the new setting is asked
// for again.
void set_only_compatible(ModsPageState &state, std::string_view project_id, bool on);

// The reload button shows for the first game of the target that runs, with the
// launcher staying open and the companion mod or its client mods in the profile.
bool shows_reload_button(const Profile &target, bool target_game_running, bool close_on_launch);

// What a project's install control is.
enum class InstallControl : std::uint8_t {
  Installed,    // the disabled marker
  PackDirect,   // a modpack's install button
  TargetDirect, // straight into the target profile
  ProfileMenu,  // a menu of profiles
};
InstallControl install_control(const ModsPageState &state, const std::vector<Profile> &profiles,
                               std::string_view project_id);

// "R", "B" or "A" for a version type, compared exactly.
std::string_view version_type_letter(std::string_view version_type);

// The first three game versions joined by ", ", and " +N" for the rest.
std::string game_versions_cell(const std::vector<std::string> &game_versions);

} // namespace ke
