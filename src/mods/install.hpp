#pragma once
// Putting one chosen catalogue version into a profile: a mod with its required
// dependencies (followed through the catalogue, depth first), any other kind as
// one file in its content folder; and the outside VulkanMod renderer mod before a
// launch. Blocking; runs on job threads and reports nothing itself.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/profile.hpp"
#include "core/error.hpp"
#include "mods/records.hpp"

namespace ke {

// A file name from a catalogue: one plain name without "/", "\", ":" or "..".
bool is_catalogue_file_name(std::string_view name);

// The installed file names in install order.
Result<std::vector<std::string>> install_project_version(const Profile &profile, const ModVersion &version,
                                                         ContentKind kind, std::optional<std::string_view> world,
                                                         std::string_view curseforge_key);
// The version always downloads (unless present with its SHA-1); a dependency
// already present by file name is skipped with its own dependencies. Files
// downloaded before an error stay.
Result<std::vector<std::string>> install_with_dependencies(const Profile &profile, const ModVersion &version,
                                                           std::string_view curseforge_key);
// One step of the recursion: `visited` ends cycles, `installed` collects names.
Status install_version(const Profile &profile, const ModVersion &version, std::string_view curseforge_key,
                       std::set<std::string> &visited, std::vector<std::string> &installed);

// Installs Modrinth's "vulkanmod" for the profile's game version and Fabric unless
// a mods file (enabled or not) already names it.
Status ensure_vulkanmod(const Profile &profile);

} // namespace ke
