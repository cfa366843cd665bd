#pragma once
// A profile's content folders: where each kind of content lives, listing the
// entries, switching them on and off, deleting them.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/profile.hpp"
#include "core/error.hpp"

namespace ke {

enum class ContentKind : std::uint8_t { Mod = 0, Modpack = 1, Shader = 2, ResourcePack = 3, DataPack = 4 };

inline constexpr std::string_view kDisabledSuffix = ".disabled";

struct ContentFile {
  // As listed, suffix included; invalid UTF-8 shown with replacement characters.
  std::string file_name;
  std::filesystem::path path;
  bool enabled = true;
  bool operator==(const ContentFile &) const = default;
};

// mods, shaderpacks, resourcepacks, or saves/<world>/datapacks (a data pack needs a
// world whose name is one plain name). Builds the path only.
Result<std::filesystem::path> content_folder(const Profile &profile, ContentKind kind,
                                             std::optional<std::string_view> world);

// The ".jar" and ".jar.disabled" entries of the mods folder, sorted ignoring case.
std::vector<ContentFile> list_profile_mods(const Profile &profile);
// Every entry of a folder, files and folders alike, sorted ignoring case. A missing
// or unreadable folder gives an empty list.
std::vector<ContentFile> list_content_files(const std::filesystem::path &folder);
// The world folders of the profile's saves, sorted by bytes.
std::vector<std::string> list_worlds(const Profile &profile);

// The name of the listing's next entry ending in ".jar" (case-sensitive; ".jar"
// alone counts), or none at its end. No file-type check.
std::optional<std::string> next_jar_in_dir(std::filesystem::directory_iterator &listing);

// The name with every trailing ".disabled" removed.
std::string_view without_disabled_suffix(std::string_view name);

// Renames the entry to its enabled or disabled name. Never replaces an entry that
// already has the target name: that is an error naming the clash.
Status toggle_mod_enabled(const ContentFile &file);

// Deletes an entry: a folder (not a link) with everything in it, anything else as
// one file.
Status delete_content_entry(const std::filesystem::path &path);

} // namespace ke
