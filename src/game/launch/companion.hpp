#pragma once
// The companion mod Tamsor: its two embedded archives, their deployment into a
// profile's mods folder, its theme file, and the clean-up of older setups.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/profile.hpp"
#include "config/settings.hpp"
#include "core/error.hpp"

namespace ke {

struct CompanionArchive {
  std::string_view game_version;
  std::string_view bytes;
};

inline constexpr std::string_view kCompanionJar = "tamsor-1.0.0.jar";
inline constexpr std::string_view kCompanionJarDisabled = "tamsor-1.0.0.jar.disabled";

// "26.3" then "26.4".
const std::vector<CompanionArchive> &companion_archives();

// A new profile for the companion: Fabric on 26.3, both companion flags on.
Profile new_companion_profile();
// "26.3, 26.4".
std::string companion_versions_text();
bool client_mods_supported(std::string_view game_version, Loader loader);
bool is_known_client_mod(std::string_view mod_id);
// kelvane/tamsor.json in the game folder (the kelvane folder is created).
std::filesystem::path companion_settings_path(const Profile &profile);

Status deploy_companion_jar(const Profile &profile);
void remove_companion_jars(const Profile &profile);
// The theme as the companion mod reads it, pretty printed, keys in fixed order.
std::string companion_theme_json(const Theme &theme);
void write_companion_theme(const Profile &profile, const Theme &theme);
Status sync_companion_mod(const Profile &profile, const std::function<void(std::string)> &log);
void migrate_companion_profile(Profile &profile);

} // namespace ke
