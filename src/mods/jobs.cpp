/*
 * Job bodies that the Mods page starts: each calls the catalogue requests and reports only through
 * messages on its JobLink. versions_for_kind wraps project_versions with kind-specific filtering
 * and is shared by project_versions_job and new_profile_install_job. When no target is given,
 * new_profile_install_job first builds a profile from the project's first listed version with
 * profile_for_version. It then posts ProfileSaved and installs into that profile.
 */
#include "mods/jobs.hpp"

#include <algorithm>

#include "game/versions/versions.hpp"
#include "i18n/i18n.hpp"
#include "mods/install.hpp"
#include "mods/page_state.hpp"
#include "mods/requests.hpp"
#include "mods/version_choice.hpp"

namespace ke {
namespace {

// The wrench shown for profiles made from a catalogue project.
constexpr std::string_view kProjectProfileIcon = "\U0001F527";

// Exact equality ignoring ASCII case, so "NeoForge" matches "neoforge", but "forge" never matches
// "neoforge" the way a substring test would.
bool names_loader(const std::vector<std::string> &loaders, std::string_view word) {
  return std::ranges::any_of(loaders, [&](const std::string &l) { return equals_ignoring_ascii_case(l, word); });
}

} // namespace

Result<std::vector<ModVersion>> versions_for_kind(CatalogSource source, ContentKind kind, std::string_view project_id,
                                                  std::optional<std::string_view> game_version,
                                                  std::optional<Loader> loader, std::string_view curseforge_key) {
  // Kinds that takes_loader_filter rejects are queried with no loader, whatever the caller passed.
  auto versions = project_versions(source, project_id, game_version, takes_loader_filter(kind) ? loader : std::nullopt,
                                   curseforge_key);
  // A failed result is returned untouched. On success, a Modrinth data-pack version whose loaders
  // lack "datapack" is dropped; for example, one tagged only "fabric".
  if (versions && kind == ContentKind::DataPack && source == CatalogSource::Modrinth)
    std::erase_if(*versions,
                  [](const ModVersion &v) { return std::ranges::find(v.loaders, "datapack") == v.loaders.end(); });
  return versions;
}

void search_job(std::uint64_t search_generation, CatalogSource source, ContentKind kind, SortOrder sort,
                SearchQuery query, std::string curseforge_key, const JobLink &link) {
  auto page = search_projects(source, kind, sort, query, curseforge_key);
  if (!page) return link.post(msg::Failed{page.error().to_string()});
  // The generation is sent back unchanged, so the results can be matched to the search that
  // started this job.
  link.post(msg::SearchResults{search_generation, std::move(page->hits), page->total});
}

void categories_job(CatalogSource source, ContentKind kind, std::string curseforge_key, const JobLink &link) {
  // A failed list shows as none; the page decides when to ask again.
  auto categories = fetch_categories(source, kind, curseforge_key);
  // The source and kind are posted with the list, so a list can be told apart from lists for other
  // pages.
  link.post(msg::Categories{source, kind, categories ? std::move(*categories) : std::vector<Category>{}});
}

void project_page_job(CatalogSource source, std::string project_id, std::string curseforge_key, const JobLink &link) {
  auto page = project_page(source, project_id, curseforge_key);
  if (!page) return link.post(msg::Failed{page.error().to_string()});
  link.post(msg::ProjectPageLoaded{std::move(project_id), std::move(*page)});
}

void project_versions_job(CatalogSource source, ContentKind kind, std::string project_id, std::string curseforge_key,
                          std::string cache_key, std::optional<Profile> target, const JobLink &link) {
  // Without a target there is no game-version or loader filter, and every version is listed.
  const std::optional<std::string_view> game_version =
      target ? std::optional<std::string_view>(target->mc_version) : std::nullopt;
  auto versions = versions_for_kind(source, kind, project_id, game_version,
                                    target ? std::optional<Loader>(target->loader) : std::nullopt, curseforge_key);
  // The cache key goes with the failure too, so it is tied to the same key a success would have
  // used.
  if (!versions) return link.post(msg::Failed{versions.error().to_string(), 0, std::move(cache_key)});
  link.post(msg::ProjectVersions{std::move(cache_key), std::move(*versions)});
}

void install_job(Profile profile, ModVersion version, std::string curseforge_key, std::optional<std::string> world,
                 ContentKind kind, const JobLink &link) {
  auto installed = install_project_version(profile, version, kind, world, curseforge_key);
  if (!installed) return link.post(msg::Failed{installed.error().to_string()});
  // ModsInstalled is always posted before Done.
  link.post(msg::ModsInstalled{profile.id, std::move(*installed)});
  link.post(msg::Done{});
}

std::optional<Profile> profile_for_version(const ModVersion &version, std::string_view project_title) {
  std::optional<GameVersion> highest;
  const std::string *chosen = nullptr;
  // Unparsable entries are skipped. For ["1.19", "1.20.4", "1.20.1"] the choice is "1.20.4".
  for (const std::string &text : version.game_versions) {
    auto parsed = parse_game_version(text);
    if (parsed && (!highest || *parsed >= *highest)) { // the last of equals wins
      highest = parsed;
      chosen = &text;
    }
  }
  // No parsable game version means no profile; new_profile_install_job then reports
  // mods.no_compatible.
  if (!chosen) return std::nullopt;
  Profile profile = Profile::create();
  // For example, "Title (1.20.4)".
  profile.name = std::string(project_title) + " (" + *chosen + ")";
  profile.mc_version = *chosen;
  // Checked in this order, so a version naming both fabric and forge gets Fabric; one naming none
  // of the three also falls back to Fabric.
  profile.loader = names_loader(version.loaders, "fabric")     ? Loader::Fabric
                   : names_loader(version.loaders, "neoforge") ? Loader::NeoForge
                   : names_loader(version.loaders, "forge")    ? Loader::Forge
                                                               : Loader::Fabric;
  profile.icon = std::string(kProjectProfileIcon);
  return profile;
}

void new_profile_install_job(std::string project_id, std::string project_title, std::string curseforge_key,
                             std::optional<Profile> target, std::optional<std::string> world, CatalogSource source,
                             ContentKind kind, const JobLink &link) {
  const auto failed = [&](const Error &error) { link.post(msg::Failed{error.to_string()}); };
  if (!target) {
    // Unfiltered, so the new profile follows whatever version the catalogue lists first.
    auto all = project_versions(source, project_id, std::nullopt, std::nullopt, curseforge_key);
    if (!all) return failed(all.error());
    auto made = all->empty() ? std::nullopt : profile_for_version(all->front(), project_title);
    if (!made) return failed(Error::msg(tr("mods.no_compatible")));
    // Posted before any version lookup or download, so the profile has already been announced when
    // a later step fails.
    link.post(msg::ProfileSaved{*made});
    target = std::move(made);
  }
  // Filtered by the given or just-made profile; with a new profile the first version may still not
  // fit, and then mods.no_version_for is reported.
  auto versions = versions_for_kind(source, kind, project_id, target->mc_version, target->loader, curseforge_key);
  if (!versions) return failed(versions.error());
  if (versions->empty())
    return failed(Error::msg(tr_with("mods.no_version_for", {target->mc_version, loader_name(target->loader)})));
  // The first fitting version is taken as the catalogue ordered it, without pick_best_version.
  auto installed = install_project_version(*target, versions->front(), kind, world, curseforge_key);
  if (!installed) return failed(installed.error());
  // The key combines kind, profile id and project id.
  link.post(msg::MarkInstalled{installed_key(kind, target->id, project_id)});
  link.post(msg::ModsInstalled{target->id, std::move(*installed)});
  link.post(msg::Done{});
}

} // namespace ke
