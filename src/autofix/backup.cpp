/*
 * Locates a profile's mods_backup folder inside its game folder and moves one mod file there under
 * a name no existing file holds.
 */
#include "autofix/backup.hpp"

#include "config/paths.hpp"
#include "core/files.hpp"

namespace ke {

std::filesystem::path mods_backup_dir(const Profile &profile) { return profile_game_dir(profile.id) / "mods_backup"; }

Result<std::filesystem::path> backup_mod(const Profile &profile, std::string_view file_name) {
  return move_to_free_name(profile_mods_dir(profile.id) / file_name, mods_backup_dir(profile));
}

} // namespace ke
