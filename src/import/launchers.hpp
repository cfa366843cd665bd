#pragma once
// Other launchers' instances on this account: the Modrinth App's profiles, the
// CurseForge app's instances, Lunar Client's profiles and Prism Launcher's and
// MultiMC's instances. Only read, never written; nothing here fails.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/files.hpp"
#include "import/candidate.hpp"

namespace ke {

// The user's folders below which the launchers keep their instances. A folder that
// is none skips the launchers below it.
struct LauncherBases {
  std::optional<std::filesystem::path> home;
  // Where the Modrinth App, Prism Launcher and MultiMC keep their data (~/.local/share).
  std::optional<std::filesystem::path> roaming;
  // Where older builds of the Modrinth App kept their profiles (~/.config).
  std::optional<std::filesystem::path> config;
};

// The current user's folders.
LauncherBases user_launcher_bases();

// Every importable instance, in the order found: launchers as listed above, their
// folders in a fixed order, each folder's instances in byte order of their names.
std::vector<ImportCandidate> scan_other_launchers(const LauncherBases &bases);

// The paths of a folder's sub-folders (links followed), sorted by bytes; empty
// when it cannot be listed.
std::vector<std::filesystem::path> list_subdirectories(const std::filesystem::path &folder);

// How many entries of a folder (of any kind) are named "*.jar", case-sensitive.
std::uint32_t count_jars(const std::filesystem::path &folder);

} // namespace ke
