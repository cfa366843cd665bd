#pragma once
// Game profiles (profiles.json).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ke {

enum class Loader : std::uint8_t { Vanilla, Forge, Fabric, NeoForge };

// "Vanilla", "Forge", "Fabric", "NeoForge".
std::string_view loader_name(Loader loader);
std::optional<Loader> loader_from_name(std::string_view name);

struct Profile {
  // 32 lower-case hex digits (a version-4 UUID); names the game folder instances/<id>.
  std::string id;
  std::string name = "New profile";
  std::string mc_version = "26.3";
  Loader loader = Loader::Vanilla;
  // Empty: the newest loader version for the game version.
  std::string loader_version;
  std::optional<std::string> installed_version_id;
  std::optional<std::string> modpack;
  std::optional<std::uint32_t> ram_override_mb;
  std::string icon = "\u26CF";
  // File name of the picture in the profile_images folder.
  std::optional<std::string> image;
  bool tamsor = false;
  bool client_mods = false;

  // A profile with the default fields and a fresh random id. Ends the program when
  // the system's random source fails (no id can be made).
  static Profile create();

  bool operator==(const Profile &) const = default;
};

// 16 random bytes as a version-4 UUID, 32 lower-case hex digits without hyphens.
std::string new_profile_id();

// "Latest (26.3)" and "PvP 1.8.9", each with a fresh id.
std::vector<Profile> default_profiles();

// profiles.json below the data folder. Missing keys take a fresh profile's values;
// an id or picture name that is not one plain file name is replaced by a fresh id
// or cleared. A missing, invalid (moved aside) or empty list gives
// default_profiles(). Never fails, never empty, writes nothing.
std::vector<Profile> load_profiles();

// Writes profiles.json atomically. Failures are ignored.
void save_profiles(const std::vector<Profile> &profiles);

// profile_images/<image> when the profile has a picture whose file can be queried.
// Always ensures the profile_images folder first.
std::optional<std::filesystem::path> profile_image_path(const Profile &profile);

} // namespace ke
