/*
 * Keeps the companion mod Tamsor in a profile's mods folder in step with the profile's game
 * version, and removes mods and files left by earlier setups. Two embedded archives, keyed by game
 * version, are the only source of the jar. deploy_companion_jar writes the matching archive unless
 * the user has disabled the jar. sync_companion_mod runs that first, then uses the mod-id-to-jar
 * map in tamsor.json to delete the jars it names for known client mods, and then deletes the map
 * itself. migrate_companion_profile moves a profile whose version has no archive to 26.3, and file
 * errors during clean-up are ignored.
 */
#include "game/launch/companion.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <system_error>

#include "config/paths.hpp"
#include "core/files.hpp"
#include "core/json.hpp"
#include "embedded/tamsor_26_3.hpp"
#include "embedded/tamsor_26_4.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;

// name is the bare file name as listed; path is the full entry path used for removal.
struct ModFile {
  std::string name;
  fs::path path;
};

// The entries of the mods folder whose names end ".jar" or ".jar.disabled".
std::vector<ModFile> profile_mod_files(const Profile &profile) {
  std::vector<ModFile> files;
  std::error_code ec;
  // A missing or unreadable mods folder gives an empty list; an error while advancing ends the
  // list with what was read so far.
  fs::directory_iterator it(profile_mods_dir(profile.id), ec);
  if (ec) return files;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    // Disabled jars are listed too, so clean-up reaches them as well.
    if (name.ends_with(".jar") || name.ends_with(".jar.disabled")) files.push_back({std::move(name), it->path()});
  }
  return files;
}

std::string lower(std::string text) {
  // Goes through unsigned char so bytes above 0x7F are valid tolower arguments.
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string without_disabled(std::string name) {
  while (name.ends_with(".disabled")) name.resize(name.size() - std::string_view(".disabled").size());
  return name;
}

bool remove_quietly(const fs::path &path) {
  std::error_code ec;
  // Only true when a file was actually removed; a missing file gives false, which keeps sync from
  // logging a removal.
  return fs::remove(path, ec) && !ec;
}

// "tamsor.json" as an object of strings (mod id -> jar file name), or nothing when
// it cannot be read or is anything else.
std::optional<std::map<std::string, std::string>> read_companion_settings(const Profile &profile) {
  // companion_settings_path creates the kelvane folder, even for this read.
  auto text = read_file(companion_settings_path(profile));
  if (!text) return std::nullopt;
  auto json = parse_json(*text);
  if (!json || !json->is_object()) return std::nullopt;
  std::map<std::string, std::string> out;
  for (const auto &[key, value] : json->items()) {
    // One non-string value discards the whole map, so nothing is removed on the basis of a partly
    // understood file.
    if (!value.is_string()) return std::nullopt;
    out[key] = value.get<std::string>();
  }
  return out;
}

std::string hex_colour(const Rgb &c) {
  char text[8];
  // Eight bytes hold '#', six hex digits and the terminator; each of the first three channels is
  // printed as two upper-case hex digits.
  std::snprintf(text, sizeof text, "#%02X%02X%02X", c[0], c[1], c[2]);
  return text;
}

} // namespace

const std::vector<CompanionArchive> &companion_archives() {
  // Built once on first use; "26.3" comes first and is also the version that new and migrated
  // profiles get.
  static const std::vector<CompanionArchive> archives{
      {"26.3", assets::tamsor_26_3()},
      {"26.4", assets::tamsor_26_4()},
  };
  return archives;
}

Profile new_companion_profile() {
  Profile profile = Profile::create();
  profile.name = "Fabric + Tamsor";
  profile.mc_version = "26.3";
  profile.loader = Loader::Fabric;
  profile.icon = "\u26A1";
  profile.tamsor = true;
  profile.client_mods = true;
  return profile;
}

std::string companion_versions_text() {
  std::string text;
  for (const auto &archive : companion_archives()) {
    // The separator goes only between entries.
    if (!text.empty()) text += ", ";
    text += archive.game_version;
  }
  return text;
}

bool client_mods_supported(std::string_view game_version, Loader loader) {
  // Needs Fabric and an archive whose version string is exactly equal.
  return loader == Loader::Fabric && std::ranges::any_of(companion_archives(), [&](const CompanionArchive &a) {
           return a.game_version == game_version;
         });
}

bool is_known_client_mod(std::string_view mod_id) {
  static constexpr std::string_view known[] = {"sodium",        "lithium",         "krypton",         "fabric-api",
                                               "c2me-fabric",   "moreculling",     "ferrite-core",    "3dskinlayers",
                                               "entityculling", "immediatelyfast", "badoptimizations"};
  // The match is exact and case-sensitive.
  return std::ranges::find(known, mod_id) != std::end(known);
}

fs::path companion_settings_path(const Profile &profile) {
  const fs::path folder = profile_game_dir(profile.id) / "kelvane";
  std::error_code ec;
  // The error is ignored and the path is still returned, so a later read or write reports any
  // failure.
  fs::create_directories(folder, ec);
  return folder / "tamsor.json";
}

Status deploy_companion_jar(const Profile &profile) {
  for (const auto &file : profile_mod_files(profile)) {
    const std::string name = lower(file.name);
    // Other Tamsor jars are removed; names starting with kCompanionJar, including its ".disabled"
    // form, are kept, so the user's switch-off survives.
    if (name.starts_with("tamsor-") && !name.starts_with(kCompanionJar)) remove_quietly(file.path);
  }
  auto archive =
      std::ranges::find(companion_archives(), std::string_view(profile.mc_version), &CompanionArchive::game_version);
  // No archive for this version: success without writing, although the other Tamsor jars above are
  // already gone.
  if (archive == companion_archives().end()) return {};
  const fs::path mods = profile_mods_dir(profile.id);
  std::error_code ec;
  fs::create_directories(mods, ec);
  if (ec) return fail("cannot create " + mods.string() + ": " + ec.message());
  // exists gives false when it reports an error, so a failed check counts as not disabled.
  if (fs::exists(mods / kCompanionJarDisabled, ec)) return {}; // the user switched it off
  const fs::path jar = mods / kCompanionJar;
  // Identical bytes skip the write, so the jar is not rewritten on every launch.
  if (auto present = read_file(jar); present && *present == archive->bytes) return {};
  return with_context(write_file_atomic(jar, archive->bytes), "cannot write " + jar.string());
}

void remove_companion_jars(const Profile &profile) {
  for (const auto &file : profile_mod_files(profile))
    if (lower(file.name).starts_with("tamsor-")) remove_quietly(file.path);
}

std::string companion_theme_json(const Theme &theme) {
  // The ordered object keeps insertion order, so keys appear as accent, background, dark, panel,
  // text.
  OrderedJson json = OrderedJson::object();
  json["accent"] = hex_colour(theme.accent);
  json["background"] = hex_colour(theme.background);
  json["dark"] = theme.dark;
  json["panel"] = hex_colour(theme.panel);
  json["text"] = hex_colour(theme.text);
  return to_pretty(json);
}

void write_companion_theme(const Profile &profile, const Theme &theme) {
  const fs::path folder = profile_game_dir(profile.id) / "config";
  std::error_code ec;
  // The error is ignored; the best-effort write below reports nothing either.
  fs::create_directories(folder, ec);
  (void)write_file_atomic(folder / "tamsor-theme.json", companion_theme_json(theme)); // best effort
}

Status sync_companion_mod(const Profile &profile, const std::function<void(std::string)> &log) {
  // A deploy failure returns before any mod is removed.
  if (auto ok = deploy_companion_jar(profile); !ok) return ok;
  auto settings = read_companion_settings(profile);
  // A missing, unreadable or empty map removes nothing and leaves the file in place.
  if (!settings || settings->empty()) return {};
  std::vector<std::string> replaced;
  for (const auto &[id, jar] : *settings)
    if (is_known_client_mod(id)) replaced.push_back(jar);
  const bool had_moreculling = settings->contains("moreculling");
  for (const auto &file : profile_mod_files(profile)) {
    const std::string base = without_disabled(file.name);
    const bool listed = std::ranges::find(replaced, base) != replaced.end();
    // cloth-config jars go only when the map had a moreculling entry; the prefix test ignores
    // ASCII case.
    const bool cloth = had_moreculling && lower(base).starts_with("cloth-config");
    // Matching uses the name without ".disabled", so disabled copies go too; a line is logged only
    // for files actually removed and only when log is set.
    if ((listed || cloth) && remove_quietly(file.path) && log)
      log("[launcher] removed " + base + " (Tamsor is standalone now)");
  }
  // Deleting the map after the pass means the clean-up runs once.
  remove_quietly(companion_settings_path(profile));
  return {};
}

void migrate_companion_profile(Profile &profile) {
  // A version with an archive needs no migration.
  if (std::ranges::any_of(companion_archives(),
                          [&](const CompanionArchive &a) { return a.game_version == profile.mc_version; }))
    return;
  // An unreadable map counts as empty, so only vulkanmod jars are removed then.
  const auto settings = read_companion_settings(profile).value_or(std::map<std::string, std::string>{});
  for (const auto &file : profile_mod_files(profile)) {
    const std::string base = without_disabled(file.name);
    // Compares jar names, the map's values, whatever their mod id.
    const bool listed = std::ranges::any_of(settings, [&](const auto &entry) { return entry.second == base; });
    if (listed || lower(base).starts_with("vulkanmod-")) remove_quietly(file.path);
  }
  remove_quietly(companion_settings_path(profile));
  profile.mc_version = "26.3";
  // The loader version and installed id are cleared because they belonged to the old game version.
  profile.loader_version.clear();
  profile.installed_version_id.reset();
}

} // namespace ke
