/*
 * Helpers for the Mods page that derive queries, keys, visible controls and cell texts from a
 * ModsPageState and the profile list, plus a few mutators of that state. A target profile, when
 * set and found, replaces the page's own game version and loader filters. It also decides whether
 * installs go straight to that profile.
 */
#include "mods/page_state.hpp"

#include <algorithm>

namespace ke {

// Modpacks never have a target; a target id matching no profile gives none.
const Profile *search_target(const ModsPageState &state, const std::vector<Profile> &profiles) {
  if (state.kind == ContentKind::Modpack || !state.target_profile) return nullptr;
  for (const Profile &p : profiles)
    if (p.id == *state.target_profile) return &p;
  return nullptr;
}

SearchQuery build_search_query(const ModsPageState &state, const std::vector<Profile> &profiles) {
  const Profile *target = search_target(state, profiles);
  SearchQuery query;
  query.text = state.search_text;
  query.categories = state.selected_categories;
  // The target's game version and loader replace the page filters; with no loader filter chosen,
  // Vanilla is sent.
  query.game_version = target ? std::optional<std::string>(target->mc_version) : state.game_version_filter;
  query.page = state.result_page;
  if (takes_loader_filter(state.kind))
    query.loader = target ? target->loader : state.loader_filter.value_or(Loader::Vanilla);
  return query;
}

std::uint64_t result_page_count(std::uint64_t total) {
  // Rounds up and never gives fewer than one page, so 0 results still show page 1.
  return std::max<std::uint64_t>(1, total / kSearchPageSize + (total % kSearchPageSize != 0));
}

// The first and last page plus up to two on each side of current, sorted without duplicates: 10
// pages at current 5 give 0, 3, 4, 5, 6, 7, 9, and current 0 gives 0, 1, 2, 9. The overflow check
// keeps current + 2 from wrapping.
std::vector<std::uint64_t> pager_indices(std::uint64_t pages, std::uint64_t current) {
  if (pages == 0) return {};
  std::vector<std::uint64_t> indices{0, pages - 1};
  const std::uint64_t from = current >= 2 ? current - 2 : 0;
  const std::uint64_t to = std::min(pages - 1, current > UINT64_MAX - 2 ? UINT64_MAX : current + 2);
  for (std::uint64_t t = from; t <= to; ++t) indices.push_back(t);
  std::ranges::sort(indices);
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  return indices;
}

// "<project>|" plus the target id only when compatible-only filtering applies, so the two views of
// one project are cached apart.
std::string versions_cache_key(const ModsPageState &state, std::string_view project_id) {
  std::string key = std::string(project_id) + "|";
  if (state.only_compatible && state.target_profile) key += *state.target_profile;
  return key;
}

std::string installed_key(ContentKind kind, const std::optional<std::string> &target, std::string_view project_id) {
  // Modpacks are keyed "pack:<id>" and other kinds "<target>:<id>", with an empty target when
  // there is none.
  if (kind == ContentKind::Modpack) return "pack:" + std::string(project_id);
  return target.value_or("") + ":" + std::string(project_id);
}

std::vector<Profile> eligible_profiles(const std::vector<Profile> &profiles, ContentKind kind) {
  // Mods and modpacks need a profile with a loader; other kinds accept every profile.
  const bool modded_only = kind == ContentKind::Mod || kind == ContentKind::Modpack;
  std::vector<Profile> eligible;
  for (const Profile &p : profiles)
    if (!modded_only || p.loader != Loader::Vanilla) eligible.push_back(p);
  return eligible;
}

std::vector<std::string> release_version_list(const std::vector<VersionEntry> &versions) {
  std::vector<std::string> ids;
  for (const VersionEntry &v : versions)
    if (v.type == "release") ids.push_back(v.id);
  return ids;
}

FilterSections filter_sections(const ModsPageState &state) {
  FilterSections sections;
  sections.target = state.kind != ContentKind::Modpack;
  const bool target_decides = sections.target && state.target_profile.has_value();
  sections.loader = !target_decides && (state.kind == ContentKind::Mod || state.kind == ContentKind::Modpack);
  sections.game_version = !target_decides;
  return sections;
}

void toggle_category(ModsPageState &state, const std::string &id, bool ticked) {
  // Erasing first means a ticked id appears once, at the end of the list.
  std::erase(state.selected_categories, id);
  if (ticked) state.selected_categories.push_back(id);
}

void set_only_compatible(ModsPageState &state, std::string_view project_id, bool on) {
  state.only_compatible = on;
  // The key is built after the flag changes, so the entry dropped is the one the new setting
  // reads, forcing a fresh fetch and clearing an earlier failure.
  const std::string key = versions_cache_key(state, project_id);
  state.project_versions_cache.erase(key);
  state.failed_versions_keys.erase(key);
}

bool shows_reload_button(const Profile &target, bool target_game_running, bool close_on_launch) {
  return target_game_running && !close_on_launch && (target.tamsor || target.client_mods);
}

InstallControl install_control(const ModsPageState &state, const std::vector<Profile> &profiles,
                               std::string_view project_id) {
  // An installed mark wins, then modpacks install directly, then a found target does; otherwise a
  // profile is picked from a menu.
  if (state.installed_projects.contains(installed_key(state.kind, state.target_profile, project_id)))
    return InstallControl::Installed;
  if (state.kind == ContentKind::Modpack) return InstallControl::PackDirect;
  if (search_target(state, profiles)) return InstallControl::TargetDirect;
  return InstallControl::ProfileMenu;
}

std::string_view version_type_letter(std::string_view version_type) {
  if (version_type == "beta") return "B";
  if (version_type == "alpha") return "A";
  // Any type other than beta or alpha, unknown ones included, shows as release.
  return "R";
}

std::string game_versions_cell(const std::vector<std::string> &game_versions) {
  std::string cell;
  // At most three versions are listed and the rest are counted, so five versions give "a, b, c
  // +2".
  for (std::size_t i = 0; i < game_versions.size() && i < 3; ++i) cell += (i ? ", " : "") + game_versions[i];
  if (game_versions.size() > 3) cell += " +" + std::to_string(game_versions.size() - 3);
  return cell;
}

} // namespace ke
