/*
 * Builds a new profile from another launcher's instance in two phases: copy_instance_tree and walk
 * first collect a CopyList of (source, relative destination) pairs, then copy_all creates the
 * folders and copies each file into the profile's game folder, reporting progress. import_instance
 * drives both and adds loose jars from a separate mods folder when the candidate has one. It
 * removes the game folder if any copy fails. Only after the copy does it run the detector on the
 * copied mods folder, to fill in the game version or loader that the scan left unknown. The stack
 * of file identities passed through walk keeps the recursion from looping through links.
 */
#include "import/instance.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "config/paths.hpp"
#include "import/launchers.hpp"
#include "platform/file_identity.hpp"
#include "profiles/deletion.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;

// The other launcher's own files, logs and caches, left out at the top level only.
constexpr std::array<std::string_view, 18> kLeftOutAtTop = {"logs",
                                                            ".fabric",
                                                            "crash-reports",
                                                            "jfr",
                                                            "cache",
                                                            "debug",
                                                            ".mixin.out",
                                                            "downloads",
                                                            "mods_backup",
                                                            "modlist.html",
                                                            "instance.cfg",
                                                            "profile.json",
                                                            "minecraftinstance.json",
                                                            "game-versions",
                                                            "mmc-pack.json",
                                                            "fabricloader.log",
                                                            "base-modpack.mrpack",
                                                            "optionsLC.txt"};

// copy_all reports when the index is a multiple of this, so at files 0, 20, 40 and so on; the last
// file gets no report of its own.
constexpr std::size_t kProgressEvery = 20;

// Links are followed; a status error gives a status that is not regular, so it reads as false.
bool is_regular(const fs::path &path) {
  std::error_code ec;
  return fs::is_regular_file(fs::status(path, ec));
}

// Depth first over one folder level; `prefix` is the destination path built so far and is empty at
// the top. Listing stops at the first iteration error, so an unreadable folder contributes
// nothing, or only the entries seen before the error.
void walk(const fs::path &source, const fs::path &prefix, const CopyOptions &options, CopyList &list,
          std::vector<platform::FileIdentity> &inside) {
  std::error_code ec;
  fs::directory_iterator it(source, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path entry = it->path();
    const std::string name = file_name_text(entry);
    fs::path destination_name = entry.filename();
    // Only top-level names are filtered or renamed: a nested folder called "logs" or "shaders" is
    // copied as it is.
    if (prefix.empty()) {
      if (std::find(kLeftOutAtTop.begin(), kLeftOutAtTop.end(), name) != kLeftOutAtTop.end()) continue;
      if (name == "saves" && !options.copy_worlds) continue;
      if (name == "mods" && options.skip_mods) continue;
      // Only the destination changes; the files are still read from the source "shaders" folder
      // and land below "shaderpacks/".
      if (name == "shaders") destination_name = "shaderpacks";
    }
    const fs::path destination = prefix / destination_name;
    std::error_code status_ec;
    // fs::status follows links, so a link to a folder is walked and a link to a file is listed; a
    // failed status matches neither branch and the entry is dropped.
    const fs::file_status status = fs::status(entry, status_ec);
    if (fs::is_directory(status)) {
      // Folders are compared by file identity rather than by path, so a link back to an ancestor
      // is recognised. A folder whose identity cannot be read is skipped entirely. The identity is
      // popped after the recursion, so the stack holds only ancestors: one folder reached through
      // two separate, non-nested branches is walked twice.
      auto identity = platform::file_identity(entry);
      if (!identity || std::find(inside.begin(), inside.end(), *identity) != inside.end()) continue;
      inside.push_back(*identity);
      walk(entry, destination, options, list, inside);
      inside.pop_back();
    } else if (fs::is_regular_file(status)) {
      list.emplace_back(entry, destination);
    }
    // Pipes, devices, sockets and dangling links are no instance files.
  }
}

// The jars of Lunar Client's per-version folder and of its "dependencies".
void append_jars(const fs::path &folder, CopyList &list) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path entry = it->path();
    // The name must end in ".jar" (case-sensitive) and the entry must be a regular file after
    // links are followed. Every jar is flattened into "mods/" under its own name, so a
    // "dependencies" jar with the same name as a jar in the folder itself is listed later and
    // overwrites it during the copy.
    if (!file_name_text(entry).ends_with(".jar") || !is_regular(entry)) continue;
    list.emplace_back(entry, fs::path("mods") / entry.filename());
  }
}

// Copies in list order with overwrite, so a later entry with the same destination replaces an
// earlier one. The first failure stops the loop and is returned; files already copied stay for the
// caller to remove. `total` is at least 1 so the division can never be by zero.
Status copy_all(const CopyList &list, const fs::path &game_dir, const std::function<void(float)> &progress) {
  const float total = list.empty() ? 1.0f : static_cast<float>(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto &[source, relative] = list[i];
    const fs::path destination = game_dir / relative;
    std::error_code ec;
    fs::create_directories(destination.parent_path(), ec);
    // A folder error carries only the system message, while a copy error below is prefixed with
    // the source path.
    if (ec) return fail(ec.message());
    fs::copy_file(source, destination, fs::copy_options::overwrite_existing, ec);
    if (ec) return fail(source.string() + ": " + ec.message());
    if (i % kProgressEvery == 0 && progress) progress(static_cast<float>(i) / total);
  }
  return {};
}

} // namespace

void copy_instance_tree(const fs::path &source, const fs::path &prefix, const CopyOptions &options, CopyList &list) {
  // The source's own identity seeds the stack, so a link inside it that points back to the source
  // is skipped; when that identity cannot be read the walk still starts.
  std::vector<platform::FileIdentity> inside;
  if (auto identity = platform::file_identity(source)) inside.push_back(*identity);
  walk(source, prefix, options, list, inside);
}

Result<Profile> import_instance(const ImportCandidate &candidate, bool copy_worlds, const VersionDetector &detect,
                                const std::function<void(float)> &progress) {
  Profile profile = Profile::create();
  profile.name = candidate.name;
  // Empty text and Vanilla are placeholders. Whether detection may replace them is decided later
  // from the candidate's own fields, not from these values.
  profile.mc_version = candidate.game_version.value_or("");
  profile.loader = candidate.loader.value_or(Loader::Vanilla);
  profile.loader_version = candidate.loader_version;
  profile.icon = "\U0001F4E5";
  const fs::path game_dir = profile_game_dir(profile.id);

  CopyList list;
  // skip_mods is set exactly when a separate mods folder exists, so the instance's top-level mods
  // folder is left out and the jars appended next take its place.
  copy_instance_tree(candidate.folder, {}, {copy_worlds, candidate.mods_folder.has_value()}, list);
  if (candidate.mods_folder) {
    append_jars(*candidate.mods_folder, list);
    append_jars(*candidate.mods_folder / "dependencies", list);
  }
  // The whole list is built before anything is written, so only copy_all creates files.
  if (auto copied = copy_all(list, game_dir, progress); !copied) {
    // A fresh id: nothing refers to this folder yet.
    remove_profile_files(profile);
    return fail(std::move(copied.error()));
  }

  // Detection runs only when something is missing, and it reads the copied mods folder inside the
  // new profile, not the source. Only the missing field is filled: a loader already known stays
  // even if detection finds another one. A null detector counts as nothing found.
  if (!candidate.game_version || !candidate.loader) {
    auto found = detect ? detect(profile_mods_dir(profile.id)) : std::nullopt;
    if (found) {
      if (!candidate.game_version) profile.mc_version = found->first;
      if (!candidate.loader) profile.loader = found->second;
    } else if (!candidate.game_version) {
      // The default Profile's version is used. A Forge loader version "-47.2.0" read without a
      // game version then gets this default in front of it below; with a detected "1.20.1" it
      // becomes "1.20.1-47.2.0".
      profile.mc_version = Profile{}.mc_version;
    }
  }
  // A Forge version read without a game version ("-47.2.0") gets the one found.
  if (!candidate.game_version && profile.loader == Loader::Forge && profile.loader_version.starts_with("-"))
    profile.loader_version = profile.mc_version + profile.loader_version;
  return profile;
}

} // namespace ke
