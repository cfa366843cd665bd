#pragma once
// Job bodies of the catalogue: the Mods page's four reads, which post exactly one
// message and set no busy state, and the two installs, which end with Done or
// Failed. Each takes copies of its inputs and runs under start_job, e.g.
//
//   start_job(app.job_link(), [=](const JobLink &link) { search_job(gen, source, kind, sort, query, key, link); });

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/job.hpp"
#include "config/profile.hpp"
#include "core/error.hpp"
#include "mods/records.hpp"

namespace ke {

// SearchResults with the generation, or Failed.
void search_job(std::uint64_t search_generation, CatalogSource source, ContentKind kind, SortOrder sort,
                SearchQuery query, std::string curseforge_key, const JobLink &link);
// Categories, with an empty list when the request failed.
void categories_job(CatalogSource source, ContentKind kind, std::string curseforge_key, const JobLink &link);
// ProjectPageLoaded, or Failed.
void project_page_job(CatalogSource source, std::string project_id, std::string curseforge_key, const JobLink &link);
// ProjectVersions under `cache_key` with the versions that fit the target
// profile (all versions without one), or Failed.
void project_versions_job(CatalogSource source, ContentKind kind, std::string project_id, std::string curseforge_key,
                          std::string cache_key, std::optional<Profile> target, const JobLink &link);

// The versions of a project for a kind: mods and modpacks filtered by game version
// and loader (Vanilla: none), the other kinds by game version only; of a Modrinth
// data-pack project only the versions marked "datapack".
Result<std::vector<ModVersion>> versions_for_kind(CatalogSource source, ContentKind kind, std::string_view project_id,
                                                  std::optional<std::string_view> game_version,
                                                  std::optional<Loader> loader, std::string_view curseforge_key);

// ModsInstalled and Done, or Failed.
void install_job(Profile profile, ModVersion version, std::string curseforge_key, std::optional<std::string> world,
                 ContentKind kind, const JobLink &link);
// Installs the project's first fitting version into `target`, or into a new
// profile made for its newest version (ProfileSaved first); then MarkInstalled,
// ModsInstalled and Done, or Failed.
void new_profile_install_job(std::string project_id, std::string project_title, std::string curseforge_key,
                             std::optional<Profile> target, std::optional<std::string> world, CatalogSource source,
                             ContentKind kind, const JobLink &link);

// The profile a project's newest version suggests: its highest release-form game
// version and its loader (Fabric unless it names NeoForge or Forge). None when the
// version names no such game version.
std::optional<Profile> profile_for_version(const ModVersion &version, std::string_view project_title);

} // namespace ke
