#pragma once
// Which loader exists for which game version, and the entries of the game-version
// chooser.

#include <string>
#include <string_view>
#include <vector>

#include "config/profile.hpp"
#include "game/versions/versions.hpp"

namespace ke {

inline constexpr Loader kLoaders[] = {Loader::Vanilla, Loader::Forge, Loader::Fabric, Loader::NeoForge};

// Forge from 1.1, Fabric from 1.3 (and for ids that are not numbers), NeoForge
// from 1.20.1; Vanilla always.
bool loader_available(Loader loader, std::string_view game_version);

// Releases, and snapshots when asked, in manifest order.
std::vector<std::string> release_version_ids(const std::vector<VersionEntry> &versions, bool show_snapshots);

// release_version_ids with "1.8.9" and then "26.3" appended when missing: the
// chooser always offers both.
std::vector<std::string> version_choices(const std::vector<VersionEntry> &versions, bool show_snapshots);

// The chooser's label of a version id: 1.8.9 and 26.3 carry a mark.
std::string version_label(std::string_view id);

} // namespace ke
