#pragma once
// Which catalogue versions suit a profile: shared by the installation and the
// autofix. Pure functions.

#include <optional>
#include <span>
#include <string_view>

#include "mods/records.hpp"

namespace ke {

// 0 for "release" and the empty type, 1 for "beta", 2 for anything else (compared
// exactly); lower is more stable.
int stability_rank(std::string_view version_type);

// Equal when the ASCII letters of both sides are folded to lower case; other bytes
// compare exactly. How loader names are matched.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// The game version is listed exactly, and a loader entry names the profile's
// loader ("minecraft" for Vanilla, ASCII case folded). A CurseForge file that
// names no mod loader at all fits every loader.
bool is_version_compatible(const ModVersion &version, std::string_view game_version, Loader loader);

// The most stable compatible version with a download address (release, then
// beta, then anything else), the latest date within a rank, the earlier in the
// list on a tie; only versions dated after `newer_than` when it is given. Points
// into `versions`; null when none fits.
const ModVersion *pick_best_version(std::span<const ModVersion> versions, std::string_view game_version, Loader loader,
                                    std::optional<std::string_view> newer_than = std::nullopt);

} // namespace ke
