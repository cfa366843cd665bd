/*
 * Reads the index of a Modrinth pack and installs the pack as a new profile. The index is read
 * from "modrinth.index.json" inside the archive and parsed into an MrpackIndex that keeps only the
 * client's files with plain relative paths. Each file is downloaded into the new profile's game
 * folder, then the override folders are extracted into it. A failure after the profile was made
 * removes its files again, and download_and_install_modpack wraps all this with a download to the
 * cache.
 */
#include "mods/mrpack.hpp"
#include "mods/install.hpp"

#include "config/paths.hpp"
#include "core/archive.hpp"
#include "core/files.hpp"
#include "profiles/deletion.hpp"

namespace ke {
namespace {

constexpr std::string_view kIndexEntry = "modrinth.index.json";
// The index entry is read with a cap of 64 MiB.
constexpr std::uint64_t kMaxIndexBytes = 64u << 20;
// Both folders are extracted into the game folder.
constexpr std::string_view kOverrideFolders[] = {"overrides", "client-overrides"};

// Null unless object is a JSON object holding key, so chained lookups need no separate type
// checks.
const Json *index_member(const Json &object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Null when the member is missing or is not a string.
const std::string *index_text(const Json &object, std::string_view key) {
  const Json *value = index_member(object, key);
  return value && value->is_string() ? &value->get_ref<const std::string &>() : nullptr;
}

std::optional<MrpackFile> read_file_entry(const Json &entry) {
  // Files marked unsupported on the client are skipped.
  if (const Json *env = index_member(entry, "env")) {
    const std::string *client = index_text(*env, "client");
    if (client && *client == "unsupported") return std::nullopt;
  }
  const std::string *path = index_text(entry, "path");
  // Paths that are empty, contain "..", contain a colon, or start with a slash or backslash are
  // refused, so only plain relative paths are kept.
  if (!path || path->empty() || path->find("..") != std::string::npos || path->find(':') != std::string::npos ||
      path->front() == '/' || path->front() == '\\')
    return std::nullopt;
  const Json *downloads = index_member(entry, "downloads");
  // Only the first download address is used; entries without a string there are skipped.
  if (!downloads || !downloads->is_array() || downloads->empty() || !(*downloads)[0].is_string()) return std::nullopt;
  MrpackFile file{*path, (*downloads)[0].get<std::string>(), std::nullopt};
  if (const Json *hashes = index_member(entry, "hashes"))
    if (const std::string *sha1 = index_text(*hashes, "sha1")) file.sha1 = *sha1;
  return file;
}

} // namespace

Result<MrpackIndex> read_mrpack_index(const Json &index) {
  const Json *dependencies = index_member(index, "dependencies");
  const std::string *minecraft = dependencies ? index_text(*dependencies, "minecraft") : nullptr;
  if (!minecraft) return fail("pack has no minecraft version");
  MrpackIndex pack;
  pack.mc_version = *minecraft;
  // Loaders are tried in the order Fabric, NeoForge, Forge; a pack naming none stays Vanilla with
  // an empty loader version.
  if (const std::string *fabric = index_text(*dependencies, "fabric-loader")) {
    pack.loader = Loader::Fabric;
    pack.loader_version = *fabric;
  } else if (const std::string *neoforge = index_text(*dependencies, "neoforge")) {
    pack.loader = Loader::NeoForge;
    pack.loader_version = *neoforge;
  } else if (const std::string *forge = index_text(*dependencies, "forge")) {
    pack.loader = Loader::Forge;
    // A Forge version without a hyphen gets the game version in front: "47.2.0" for "1.20.1"
    // becomes "1.20.1-47.2.0". One that already has a hyphen is kept.
    pack.loader_version = forge->find('-') != std::string::npos ? *forge : *minecraft + "-" + *forge;
  }
  // A missing or non-array files member gives a pack with no files.
  if (const Json *files = index_member(index, "files"); files && files->is_array())
    for (const Json &entry : *files)
      if (auto file = read_file_entry(entry)) pack.files.push_back(std::move(*file));
  return pack;
}

Result<Profile> install_mrpack(const std::filesystem::path &file, std::string_view name,
                               const FractionProgress &progress, std::uint64_t max_overrides_bytes) {
  // Every local header is checked by the install itself, before anything is fetched.
  auto archive = ZipArchive::open(file);
  if (!archive) return std::unexpected(std::move(archive.error()));
  return install_mrpack(*archive, name, progress, max_overrides_bytes);
}

Result<Profile> install_mrpack(const ZipArchive &archive, std::string_view name, const FractionProgress &progress,
                               std::uint64_t max_overrides_bytes) {
  // Passes at once for an archive opened checked.
  if (auto ok = archive.check_local_headers(); !ok) return std::unexpected(std::move(ok.error()));
  auto text = archive.read_entry(kIndexEntry, kMaxIndexBytes);
  if (!text) return std::unexpected(std::move(text.error()));
  auto json = parse_json(*text);
  if (!json) return std::unexpected(std::move(json.error()));
  auto pack = read_mrpack_index(*json);
  if (!pack) return std::unexpected(std::move(pack.error()));

  // The profile is only built in memory here; returning it does not save it.
  Profile profile = Profile::create();
  profile.name = std::string(name);
  profile.mc_version = pack->mc_version;
  profile.loader = pack->loader;
  profile.loader_version = pack->loader_version;
  profile.modpack = "Modrinth: " + std::string(name);
  profile.icon = "\U0001F4E6";
  const std::filesystem::path game = profile_game_dir(profile.id);

  // A pack that fails half way leaves no folder that no profile refers to.
  auto failed = [&](Error error) -> Result<Profile> {
    remove_profile_files(profile);
    return std::unexpected(std::move(error));
  };
  std::vector<DownloadItem> items;
  for (const MrpackFile &f : pack->files)
    if (auto dest = join_inside(game, f.path)) items.push_back({f.url, *dest, f.sha1});
  if (auto ok = download_all(std::move(items), progress); !ok) return failed(std::move(ok.error()));
  // Overrides come after the downloads, with their total declared size capped by
  // max_overrides_bytes.
  if (auto ok = extract_archive_folders(archive, kOverrideFolders, game, {.max_total_bytes = max_overrides_bytes}); !ok)
    return failed(std::move(ok.error()));
  return profile;
}

Result<Profile> download_and_install_modpack(const ModVersion &version, std::string_view name,
                                             const FractionProgress &progress) {
  if (!version.url || version.url->empty()) return fail("no download url");
  if (!is_catalogue_file_name(version.file_name)) return fail("invalid file name");
  const std::filesystem::path file = unique_temp_beside(data_path("cache") / version.file_name, ".mrpack");
  if (auto ok = download_file({*version.url, file, version.sha1}); !ok) return std::unexpected(std::move(ok.error()));
  auto profile = install_mrpack(file, name, progress);
  // On failure the error is returned before the delete, so the download stays in the cache.
  if (!profile) return profile;
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  return profile;
}

} // namespace ke
