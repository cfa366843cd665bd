/*
 * Installs catalogue versions into a profile. install_project_version sends mods to
 * install_with_dependencies, which creates a visited set and an installed list for
 * install_version. install_version downloads into the profile's mods folder, then for each
 * dependency fetches versions fitting the profile's game version and loader and recurses into the
 * one pick_best_version chooses. Other kinds go as one file into content_folder. ensure_vulkanmod
 * scans the mods list before installing anything.
 */
#include "mods/install.hpp"

#include <algorithm>

#include "config/paths.hpp"
#include "core/files.hpp"
#include "core/text.hpp"
#include "i18n/i18n.hpp"
#include "mods/requests.hpp"
#include "mods/version_choice.hpp"
#include "net/net.hpp"
#include "profiles/content.hpp"

namespace ke {
namespace {

// Used both as the Modrinth project id to fetch and as the lower-case text searched for in mod
// file names.
constexpr std::string_view kVulkanModProject = "vulkanmod";

// The version's download address, or the catalogue's refusal.
Result<std::string> download_address(const ModVersion &version) {
  // A missing or empty url fails with the translated text before any folder is touched.
  if (!version.url || version.url->empty()) return fail(tr("error.cf_no_download"));
  return *version.url;
}

Status download_into(const std::filesystem::path &folder, const ModVersion &version, const std::string &url) {
  // The name is joined onto the target folder, so a name that could point outside it fails before
  // any download. The catalogue's SHA-1 travels with the item to download_file.
  if (!is_catalogue_file_name(version.file_name)) return fail("invalid file name");
  return download_file(DownloadItem{url, folder / version.file_name, version.sha1});
}

bool present_by_name(const Profile &profile, std::string_view file_name) {
  // Lists the profile's mods afresh on every call and compares file names exactly.
  const auto mods = list_profile_mods(profile);
  return std::ranges::any_of(mods, [&](const ContentFile &f) { return f.file_name == file_name; });
}

} // namespace

bool is_catalogue_file_name(std::string_view name) {
  return is_plain_name(name) && name.find("..") == std::string_view::npos;
}

Result<std::vector<std::string>> install_project_version(const Profile &profile, const ModVersion &version,
                                                         ContentKind kind, std::optional<std::string_view> world,
                                                         std::string_view curseforge_key) {
  // Mods ignore `world`: they always go to the mods folder, together with their dependencies.
  if (kind == ContentKind::Mod) return install_with_dependencies(profile, version, curseforge_key);
  auto url = download_address(version);
  if (!url) return fail(std::move(url.error()));
  // A failure to resolve the kind's folder ends the install before any download.
  auto folder = content_folder(profile, kind, world);
  if (!folder) return fail(std::move(folder.error()));
  if (auto ok = download_into(*folder, version, *url); !ok) return fail(std::move(ok.error()));
  return std::vector<std::string>{version.file_name};
}

Result<std::vector<std::string>> install_with_dependencies(const Profile &profile, const ModVersion &version,
                                                           std::string_view curseforge_key) {
  // Keyed by project id, not by file name.
  std::set<std::string> visited;
  std::vector<std::string> installed;
  if (auto ok = install_version(profile, version, curseforge_key, visited, installed); !ok)
    return fail(std::move(ok.error()));
  return installed;
}

Status install_version(const Profile &profile, const ModVersion &version, std::string_view curseforge_key,
                       std::set<std::string> &visited, std::vector<std::string> &installed) {
  // A project already visited returns success without a download. A cycle A -> B -> A stops at the
  // second A, and a project required twice is installed once.
  if (!visited.insert(version.project_id).second) return {};
  auto url = download_address(version);
  if (!url) return fail(std::move(url.error()));
  // The error comes back unchanged; files downloaded before it stay on disk.
  if (auto ok = download_into(profile_mods_dir(profile.id), version, *url); !ok) return ok;
  // The name is added after its download, so parents come before their dependencies in
  // `installed`.
  installed.push_back(version.file_name);

  for (const std::string &dependency : version.dependencies) {
    // A list the catalogue cannot give ends the installation: a mod without its
    // required dependency would not start. An answer with nothing fitting is skipped.
    auto versions = project_versions(version.source, dependency, profile.mc_version, profile.loader, curseforge_key);
    // Only a failed request aborts; the dependency id is added as context to the error.
    if (!versions) return fail(std::move(versions.error()).context("dependency " + dependency));
    const ModVersion *chosen = pick_best_version(*versions, profile.mc_version, profile.loader);
    // Skipping a dependency already present by name also skips its own dependencies.
    if (!chosen || present_by_name(profile, chosen->file_name)) continue;
    if (auto ok = install_version(profile, *chosen, curseforge_key, visited, installed); !ok) return ok;
  }
  return {};
}

Status ensure_vulkanmod(const Profile &profile) {
  // The match ignores case and looks for a substring in every listed mods file, so any file whose
  // name contains "vulkanmod" counts as installed.
  for (const ContentFile &file : list_profile_mods(profile))
    if (text::to_lower(file.file_name).find(kVulkanModProject) != std::string::npos) return {};
  // Always Fabric and no CurseForge key, whatever loader the profile uses.
  auto versions = project_versions(CatalogSource::Modrinth, kVulkanModProject, profile.mc_version, Loader::Fabric, "");
  if (!versions) return fail(std::move(versions.error()));
  if (versions->empty()) return fail("VulkanMod has no build for " + profile.mc_version);
  // Takes the first version in the catalogue's order, without pick_best_version.
  auto installed = install_with_dependencies(profile, versions->front(), "");
  if (!installed) return fail(std::move(installed.error()));
  return {};
}

} // namespace ke
