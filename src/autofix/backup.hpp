#pragma once
// Where the autofix puts the mod files it takes out of a profile's mods folder.

#include <filesystem>
#include <string_view>

#include "config/profile.hpp"
#include "core/error.hpp"

namespace ke {

// The profile's "mods_backup" folder.
std::filesystem::path mods_backup_dir(const Profile &profile);

// Moves the named file of the mods folder into "mods_backup" by renaming. A file
// of that name already there is kept: the new one takes the first free name
// "stem (2).jar", "stem (3).jar", ... Returns the path it took.
Result<std::filesystem::path> backup_mod(const Profile &profile, std::string_view file_name);

} // namespace ke
