/*
 * Scans the known instance folders of other launchers and turns each instance into an
 * ImportCandidate. It reads only small settings files (JSON or key=value lines) and counts jars.
 * scan_other_launchers calls a scanner per launcher with folders built from LauncherBases, and
 * every scanner appends to one vector and silently skips what is missing or unreadable. Fields a
 * scanner cannot read stay unset so that the import can detect them later. list_subdirectories and
 * count_jars serve every scanner, and the sorting of sub-folders keeps the output order stable.
 */
#include "import/launchers.hpp"

#include <algorithm>
#include <string_view>

#include "core/files.hpp"
#include "core/json.hpp"
#include "core/text.hpp"
#include "game/versions/document.hpp"
#include "game/versions/versions.hpp"
#include "import/curseforge_loader.hpp"
#include "platform/folders.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;

// The settings files read here are a few kilobytes; a link to a device or a huge
// file must not stall the scan.
constexpr std::uint64_t kMaxSettingsFileBytes = 16ull << 20;

// Metadata readable, links followed.
bool path_exists(const fs::path &path) {
  std::error_code ec;
  // A dangling link reads as not_found, and any other status error sets ec, so both count as
  // absent.
  return fs::status(path, ec).type() != fs::file_type::not_found && !ec;
}

std::optional<fs::path> existing(const fs::path &path) {
  if (path_exists(path)) return path;
  return std::nullopt;
}

std::optional<Json> read_json_file(const fs::path &path) {
  // A missing, oversized or unparsable file all give none, and the scanner then skips that
  // instance.
  auto bytes = read_regular_file(path, kMaxSettingsFileBytes);
  if (!bytes) return std::nullopt;
  auto json = parse_json(*bytes);
  if (!json) return std::nullopt;
  return std::move(*json);
}

// Every sub-folder becomes a candidate with no version or loader, both left for detection; one
// without a mods folder still counts, with zero jars.
void scan_modrinth(const fs::path &profiles, std::vector<ImportCandidate> &out) {
  for (const fs::path &p : list_subdirectories(profiles)) {
    ImportCandidate c;
    c.name = file_name_text(p);
    c.source = ImportSource::ModrinthApp;
    c.folder = p;
    c.icon = existing(p / "icon.png");
    c.mod_count = count_jars(p / "mods");
    out.push_back(std::move(c));
  }
}

void scan_curseforge(const fs::path &instances, std::vector<ImportCandidate> &out) {
  for (const fs::path &p : list_subdirectories(instances)) {
    // Instances without a readable minecraftinstance.json are not offered.
    auto doc = read_json_file(p / "minecraftinstance.json");
    if (!doc) continue;
    const std::string game = document::string_or_empty(*doc, {"gameVersion"});
    // Missing fields come back as empty text. The loader result is always stored, while an empty
    // game version leaves the candidate's version unset.
    LoaderChoice loader = parse_curseforge_loader_id(document::string_or_empty(*doc, {"baseModLoader", "name"}), game);
    ImportCandidate c;
    c.name = document::optional_string(*doc, {"name"}).value_or(file_name_text(p));
    c.source = ImportSource::CurseForge;
    c.folder = p;
    if (!game.empty()) c.game_version = game;
    c.loader = loader.loader;
    c.loader_version = std::move(loader.version);
    // The picture path is taken as written in the file, and only its existence is checked here;
    // the size bound applies when it is read.
    if (auto image = document::optional_string(*doc, {"profileImagePath"})) c.icon = existing(fs::path(*image));
    c.mod_count = count_jars(p / "mods");
    out.push_back(std::move(c));
  }
}

void scan_lunar(const fs::path &profiles, std::vector<ImportCandidate> &out) {
  for (const fs::path &p : list_subdirectories(profiles)) {
    // A profile is offered only if its own mods folder holds a jar; its per-version sub-folders
    // below are offered separately either way.
    if (std::uint32_t n = count_jars(p / "mods"); n > 0) {
      ImportCandidate c;
      c.name = file_name_text(p);
      c.source = ImportSource::LunarClient;
      c.folder = p;
      auto versions = list_subdirectories(p / "game-versions");
      // With several version folders, the first in byte order is used.
      if (!versions.empty()) c.game_version = file_name_text(versions.front());
      // The mere presence of this log marks the profile as Fabric; otherwise the loader stays
      // unset for detection.
      if (path_exists(p / "fabricloader.log")) c.loader = Loader::Fabric;
      c.icon = existing(p / "icon.png");
      c.mod_count = n;
      out.push_back(std::move(c));
    }
    for (const fs::path &m : list_subdirectories(p / "mods")) {
      const std::string name = file_name_text(m);
      constexpr std::string_view prefix = "fabric-";
      if (name.size() < prefix.size() || !name.starts_with(prefix)) continue;
      // Example: a folder "fabric-1.20.4" gives the version "1.20.4" and the name "Lunar 1.20.4
      // (Fabric)".
      const std::string version = name.substr(prefix.size());
      const std::uint32_t total = count_jars(m) + count_jars(m / "dependencies");
      // A sub-folder is skipped when neither it nor its "dependencies" holds a jar, or when the
      // rest of its name does not parse as a game version.
      if (total == 0 || !parse_game_version(version)) continue;
      ImportCandidate c;
      c.name = "Lunar " + version + " (Fabric)";
      c.source = ImportSource::LunarClient;
      // `folder` is the whole profile, copied without its mods folder, and `mods_folder` supplies
      // the jars instead.
      c.folder = p;
      c.mods_folder = m;
      c.game_version = version;
      c.loader = Loader::Fabric;
      c.mod_count = total;
      out.push_back(std::move(c));
    }
  }
}

// The first component with this uid, or null.
const Json *component(const Json &components, std::string_view uid) {
  // Entries that are not objects are passed over; when several share the uid the first wins.
  for (const Json &c : components) {
    if (c.is_object() && document::string_or_empty(c, {"uid"}) == uid) return &c;
  }
  return nullptr;
}

std::optional<std::string> instance_cfg_name(const fs::path &file) {
  auto bytes = read_regular_file(file, kMaxSettingsFileBytes);
  // A file that is not valid UTF-8 gives no name, and the folder name is used instead.
  if (!bytes || !text::is_valid_utf8(*bytes)) return std::nullopt;
  for (std::string_view line : text::split_lines(*bytes)) {
    // Only the first "name=" line counts; "name=  My Pack " gives "My Pack".
    if (line.starts_with("name=")) return std::string(text::trim_unicode_space(line.substr(5)));
  }
  return std::nullopt;
}

void scan_prism(const fs::path &instances, std::vector<ImportCandidate> &out) {
  for (const fs::path &p : list_subdirectories(instances)) {
    auto doc = read_json_file(p / "mmc-pack.json");
    if (!doc) continue;
    const Json *components = document::find_at(*doc, {"components"});
    if (!components || !components->is_array()) continue;
    // Without a game component the instance is not offered.
    const Json *game_component = component(*components, "net.minecraft");
    if (!game_component) continue;
    const std::string game = document::string_or_empty(*game_component, {"version"});

    ImportCandidate c;
    c.loader = Loader::Vanilla;
    // The loaders are checked in this fixed order, so a pack listing several takes the first of
    // Fabric, NeoForge, Forge and Quilt. Quilt is imported as Fabric with no loader version.
    if (const Json *fabric = component(*components, "net.fabricmc.fabric-loader")) {
      c.loader = Loader::Fabric;
      c.loader_version = document::string_or_empty(*fabric, {"version"});
    } else if (const Json *neoforge = component(*components, "net.neoforged")) {
      c.loader = Loader::NeoForge;
      c.loader_version = document::string_or_empty(*neoforge, {"version"});
    } else if (const Json *forge = component(*components, "net.minecraftforge")) {
      // With no game version yet the import puts the detected one in front.
      c.loader = Loader::Forge;
      // Example: game "1.20.1" and Forge "47.2.0" give "1.20.1-47.2.0"; an empty game gives
      // "-47.2.0".
      c.loader_version = game + "-" + document::string_or_empty(*forge, {"version"});
    } else if (component(*components, "org.quiltmc.quilt-loader")) {
      c.loader = Loader::Fabric;
    }

    fs::path game_dir;
    // ".minecraft" is preferred over "minecraft"; an instance with neither is dropped.
    if (path_exists(p / ".minecraft"))
      game_dir = p / ".minecraft";
    else if (path_exists(p / "minecraft"))
      game_dir = p / "minecraft";
    else
      continue;

    c.name = instance_cfg_name(p / "instance.cfg").value_or(file_name_text(p));
    c.source = ImportSource::PrismMultiMC;
    // `folder` is the game folder, not the instance folder, so instance.cfg and mmc-pack.json lie
    // outside what the import copies.
    c.folder = game_dir;
    // An empty version is no version: the import detects it.
    if (!game.empty()) c.game_version = game;
    c.mod_count = count_jars(game_dir / "mods");
    out.push_back(std::move(c));
  }
}

} // namespace

LauncherBases user_launcher_bases() {
  return {platform::home_dir(), platform::roaming_data_dir(), platform::user_config_dir()};
}

std::vector<ImportCandidate> scan_other_launchers(const LauncherBases &bases) {
  std::vector<ImportCandidate> out;
  // The order of these calls fixes the order of the output: the Modrinth folders, then the folders
  // below home, then the roaming instance folders.
  if (bases.roaming) {
    scan_modrinth(*bases.roaming / "ModrinthApp/profiles", out);
    scan_modrinth(*bases.roaming / "com.modrinth.theseus/profiles", out);
  }
  if (bases.config) scan_modrinth(*bases.config / "com.modrinth.theseus/profiles", out);
  if (bases.home) {
    scan_curseforge(*bases.home / "curseforge/minecraft/Instances", out);
    scan_curseforge(*bases.home / "Documents/Curse/Minecraft/Instances", out);
    scan_lunar(*bases.home / ".lunarclient/profiles", out);
  }
  if (bases.roaming) {
    scan_prism(*bases.roaming / "PrismLauncher/instances", out);
    scan_prism(*bases.roaming / "MultiMC/instances", out);
  }
  return out;
}

// An iteration error ends the listing with what was read so far, and entries whose status fails
// are left out. All paths share one parent, so sorting the paths orders them by name.
std::vector<fs::path> list_subdirectories(const fs::path &folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code status_ec;
    if (fs::is_directory(fs::status(it->path(), status_ec))) out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::uint32_t count_jars(const fs::path &folder) {
  std::uint32_t n = 0;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (it->path().filename().native().ends_with(".jar")) ++n;
  }
  return n;
}

} // namespace ke
