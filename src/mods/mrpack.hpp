#pragma once
// Modrinth modpack archives (.mrpack): the pack index, and the whole installation
// of a pack as a new profile with its own game folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/profile.hpp"
#include "core/error.hpp"
#include "core/json.hpp"
#include "mods/records.hpp"
#include "net/net.hpp"

namespace ke {

class ZipArchive;

// One file of the pack to download: its path below the game folder.
struct MrpackFile {
  std::string path;
  std::string url;
  std::optional<std::string> sha1;
};

struct MrpackIndex {
  std::string mc_version;
  Loader loader = Loader::Vanilla;
  std::string loader_version;
  std::vector<MrpackFile> files;
};

// The game version, the loader and the client's files of "modrinth.index.json".
// Files excluded for the client, without a usable path or address are left out.
// Error: "pack has no minecraft version".
Result<MrpackIndex> read_mrpack_index(const Json &index);

// What a pack's overrides may claim in all, by their declared sizes (besides the
// free space, and the entry and expansion limits of the archive reader).
inline constexpr std::uint64_t kMaxOverridesBytes = std::uint64_t{8} << 30;

// Makes a new profile named `name` from the pack: its game folder receives the
// pack's files and then the overrides. The profile is neither saved nor
// announced. An archive whose records overlap or disagree is refused before
// anything is fetched or made (ZipArchive::check_local_headers). A failure after
// the game folder was made removes that folder again.
Result<Profile> install_mrpack(const std::filesystem::path &file, std::string_view name,
                               const FractionProgress &progress,
                               std::uint64_t max_overrides_bytes = kMaxOverridesBytes);
// The same for a pack already open; every local header of it is checked (unless
// done already) before anything is fetched or written.
Result<Profile> install_mrpack(const ZipArchive &archive, std::string_view name, const FractionProgress &progress,
                               std::uint64_t max_overrides_bytes = kMaxOverridesBytes);

// Fetches the modpack version into the cache folder under a name of its own (two
// installs of one pack never share the file), installs it with install_mrpack and
// deletes the download again. Errors: "no download url", "invalid file name", the
// download's and the installation's (the download then stays in the cache).
Result<Profile> download_and_install_modpack(const ModVersion &version, std::string_view name,
                                             const FractionProgress &progress);

} // namespace ke
