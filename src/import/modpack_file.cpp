/*
 * Turns a modpack archive into a new profile. import_modpack_file opens the archive with checks
 * and picks the path by entry: a Modrinth index goes to install_mrpack, a manifest.json to
 * import_curseforge_pack. The CurseForge path reads the manifest, chooses the loader, creates the
 * profile, asks the CurseForge API about the listed files, downloads those that can be fetched,
 * then extracts the overrides folder into the game folder. Any failure once the profile id exists
 * removes its files. Files that cannot be downloaded are gathered as names in
 * ModpackImport::manual for the closing text.
 */
#include "import/modpack_file.hpp"

#include <set>

#include "config/paths.hpp"
#include "core/archive.hpp"
#include "core/files.hpp"
#include "core/text.hpp"
#include "i18n/i18n.hpp"
#include "import/curseforge_loader.hpp"
#include "mods/install.hpp"
#include "mods/mrpack.hpp"
#include "mods/readers.hpp"
#include "mods/requests.hpp"
#include "net/endpoints.hpp"
#include "profiles/deletion.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kModrinthIndex = "modrinth.index.json";
constexpr std::string_view kManifest = "manifest.json";
// A manifest lists a few hundred files; nothing legitimate comes near this.
constexpr std::uint64_t kMaxManifestBytes = 16u << 20;
// Class ids in the projects reply that route a file to "shaderpacks" and "resourcepacks"; every
// other class goes to "mods".
constexpr std::uint64_t kShaderClass = 6552;
constexpr std::uint64_t kResourcePackClass = 12;

// The archive's name without its last extension, as text; "Import" without a name.
std::string fallback_name(const fs::path &file) {
  // "pack.zip" gives "pack"; the stem is decoded lossily, so odd bytes in the name do not stop the
  // import.
  if (!file.has_filename()) return "Import";
  return text::decode_utf8_lossy(file.stem().native());
}

// A manifest id as text for the manual list: the number, a text as it stands, else "?".
std::string id_text(const Json &entry, std::string_view key) {
  // Example: a projectID of 1234 gives "1234", a string id passes unchanged, and a missing key or
  // any other type gives "?".
  if (auto n = json_uint(entry, key)) return std::to_string(*n);
  if (entry.is_object())
    if (auto it = entry.find(key); it != entry.end() && it->is_string()) return it->get<std::string>();
  return "?";
}

std::string unnamed_file(const std::string &project, const std::string &file) {
  return tr_with("import.manual_unnamed", {project, file});
}

// Finds mod_id in the reply's data array; an unknown id, a reply without data (such as the empty
// object used when the request failed) or a missing classId all give "mods".
std::string_view content_folder_of_class(const Json &projects_reply, std::uint64_t mod_id) {
  if (const Json *data = json_array(projects_reply, "data")) {
    for (const Json &project : *data) {
      if (!json_integer_equals(project, "id", mod_id)) continue;
      auto class_id = json_uint(project, "classId");
      if (class_id == kShaderClass) return "shaderpacks";
      if (class_id == kResourcePackClass) return "resourcepacks";
      return "mods";
    }
  }
  return "mods";
}

// The pack's files as download items; those that cannot be fetched go to `manual`.
Result<std::vector<DownloadItem>> resolve_pack_files(const Json &manifest, const fs::path &game, std::string_view key,
                                                     std::vector<std::string> &manual) {
  const Json *files = json_array(manifest, "files");
  // A manifest without a files array needs no downloads and adds no manual names.
  if (!files) return std::vector<DownloadItem>{};
  Json file_ids = Json::array(), mod_ids = Json::array();
  for (const Json &entry : *files) {
    // The two ids are collected independently, so an entry missing one still contributes the
    // other.
    if (auto id = json_uint(entry, "fileID")) file_ids.push_back(*id);
    if (auto id = json_uint(entry, "projectID")) mod_ids.push_back(*id);
  }
  std::vector<DownloadItem> items;
  std::set<std::uint64_t> answered;
  if (!file_ids.empty()) {
    const std::string base(endpoints::curseforge_api_base);
    // A failed files request fails the whole import, while a failed projects request only loses
    // the routing into folders.
    auto reply = curseforge_post(base + "/mods/files", Json{{"fileIds", file_ids}}, key);
    if (!reply) return fail(std::move(reply.error()));
    // Without the projects every file counts as a mod.
    Json projects = curseforge_post(base + "/mods", Json{{"modIds", mod_ids}}, key).value_or(Json::object());
    if (const Json *data = json_array(*reply, "data")) {
      for (const Json &file : *data) {
        // Records which requested ids came back, for the sweep after the loop.
        if (auto id = json_uint(file, "id")) answered.insert(*id);
        const auto mod_id = json_uint(file, "modId");
        // A missing modId is passed on as "0".
        const ModVersion version = parse_curseforge_file(std::to_string(mod_id.value_or(0)), file);
        // With no download URL, or a file name that is not a plain catalogue name, the file goes
        // to the manual list under its file name, or under its ids when it has none.
        if (!version.url || !is_catalogue_file_name(version.file_name)) {
          manual.push_back(version.file_name.empty() ? unnamed_file(id_text(file, "modId"), id_text(file, "id"))
                                                     : version.file_name);
          continue;
        }
        const fs::path folder = game / content_folder_of_class(projects, mod_id.value_or(0));
        items.push_back({*version.url, folder / version.file_name, version.sha1});
      }
    }
  }
  // Files the reply left out, and entries that could not even be asked for.
  for (const Json &entry : *files) {
    auto id = json_uint(entry, "fileID");
    // Entries without a fileID were never asked for, and others are missing from the reply; both
    // are named by their ids. A file the reply did answer is in `answered`, so one already listed
    // as manual above is not added a second time.
    if (!id || !answered.contains(*id))
      manual.push_back(unnamed_file(id_text(entry, "projectID"), id_text(entry, "fileID")));
  }
  return items;
}

Status copy_overrides(const ZipArchive &archive, const Json &manifest, const fs::path &game, std::uint64_t max_bytes) {
  // A manifest without "/overrides" uses "overrides".
  const std::string folder = json_pointer_str(manifest, "/overrides").value_or("overrides");
  const ExtractLimits limits{.max_total_bytes = max_bytes};
  // An empty name selects the whole archive, the manifest included; any other
  // name must be one plain folder (several components, a climbing one or "." name
  // none, so nothing is copied).
  if (folder.empty()) {
    if (auto done = extract_whole_archive(archive, game, limits); !done) return fail(std::move(done.error()));
    return {};
  }
  // When the name is not one plain folder, copying nothing is success, not an error.
  if (!is_catalogue_file_name(folder)) return {};
  const std::string_view folders[] = {folder};
  // Only entries below that folder are extracted, all within one total byte limit.
  if (auto done = extract_archive_folders(archive, folders, game, limits); !done) return fail(std::move(done.error()));
  return {};
}

Result<ModpackImport> import_curseforge_pack(const ZipArchive &archive, const std::string &fallback,
                                             std::string_view key, const FractionProgress &progress,
                                             std::uint64_t max_overrides_bytes) {
  // The manifest is read under its size bound; failures up to the loader check return before any
  // profile id or folder exists.
  auto text = archive.read_entry(kManifest, kMaxManifestBytes);
  if (!text) return fail(std::move(text.error()));
  auto manifest = parse_json(*text);
  if (!manifest) return fail(std::move(manifest.error()));
  auto game_version = json_pointer_str(*manifest, "/minecraft/version");
  if (!game_version) return fail("manifest has no minecraft version");

  std::string loader_id;
  // The loader entry marked primary wins, else the first entry; a missing or empty modLoaders list
  // leaves the id empty, and an empty id is not refused below.
  if (manifest->is_object() && manifest->contains("minecraft")) {
    if (const Json *loaders = json_array(manifest->at("minecraft"), "modLoaders"); loaders && !loaders->empty()) {
      const Json *entry = primary_mod_loader(*loaders);
      loader_id = json_str(entry ? *entry : loaders->front(), "id");
    }
  }
  const LoaderChoice loader = parse_curseforge_loader_id(loader_id, *game_version);
  // Refused before anything is fetched or written.
  if (loader.loader == Loader::Vanilla && !loader_id.empty()) return fail("unsupported mod loader: " + loader_id);

  ModpackImport result;
  Profile &profile = result.profile;
  profile = Profile::create();
  const std::string name = json_str(*manifest, "name");
  // A manifest without a name uses the archive's stem.
  profile.name = name.empty() ? fallback : name;
  profile.mc_version = *game_version;
  profile.loader = loader.loader;
  profile.loader_version = loader.version;
  profile.modpack = "CurseForge: " + profile.name;
  profile.icon = "\U0001F4E6";
  const fs::path game = profile_game_dir(profile.id);

  // A fresh id: nothing refers to the folder of a pack that fails half way.
  auto failed = [&](Error error) -> Result<ModpackImport> {
    // Every failure from here on comes through this point, so the partly filled game folder is
    // removed.
    remove_profile_files(profile);
    return fail(std::move(error));
  };
  // Manual names go straight into the result, which is returned only on success.
  auto items = resolve_pack_files(*manifest, game, key, result.manual);
  if (!items) return failed(std::move(items.error()));
  if (auto ok = download_all(std::move(*items), progress); !ok) return failed(std::move(ok.error()));
  // Overrides come last, after all downloads have succeeded.
  if (auto ok = copy_overrides(archive, *manifest, game, max_overrides_bytes); !ok)
    return failed(std::move(ok.error()));
  return result;
}

} // namespace

std::string manual_files_line(const std::vector<std::string> &manual) {
  std::string names;
  // Example: "a.jar" and "b.jar" give "a.jar, b.jar" inside the translated line.
  for (const std::string &name : manual) names += (names.empty() ? "" : ", ") + name;
  return tr_with("import.manual", {names});
}

// Only a JSON true counts; a "primary" given as a string or number does not. None when no entry is
// marked, and the caller then takes the first entry.
const Json *primary_mod_loader(const Json &mod_loaders) {
  if (!mod_loaders.is_array()) return nullptr;
  for (const Json &entry : mod_loaders) {
    if (!entry.is_object()) continue;
    auto primary = entry.find("primary");
    if (primary != entry.end() && primary->is_boolean() && primary->get<bool>()) return &entry;
  }
  return nullptr;
}

Result<ModpackImport> import_modpack_file(const fs::path &file, std::string_view curseforge_key,
                                          const FractionProgress &progress, std::uint64_t max_overrides_bytes) {
  const std::string fallback = fallback_name(file);
  std::error_code ec;
  // Only the status call's error matters: it stops the import with the path and the system
  // message.
  if ((void)fs::status(file, ec); ec) return fail(file.string() + ": " + ec.message());
  // A hostile pack is refused here, before any download or folder.
  auto archive = ZipArchive::open_checked(file);
  if (!archive) return fail(Error::msg(archive.error().root()).context("not a zip / mrpack file"));
  // The index is checked first, so an archive holding both files is treated as an mrpack, with an
  // empty manual list.
  if (archive->has_entry(kModrinthIndex)) {
    auto profile = install_mrpack(*archive, fallback, progress, max_overrides_bytes);
    if (!profile) return fail(std::move(profile.error()));
    return ModpackImport{std::move(*profile), {}};
  }
  if (archive->has_entry(kManifest))
    return import_curseforge_pack(*archive, fallback, curseforge_key, progress, max_overrides_bytes);
  // An archive with neither entry is refused.
  return fail(tr("import.unknown_file"));
}

} // namespace ke
