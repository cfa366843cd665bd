/*
 * Turns a version document's "libraries" array into LibraryFile entries, and builds the client jar
 * and logging configuration items. library_downloads drops libraries whose rules refuse the
 * platform. add_library then emits one class-path entry, taken from "downloads/artifact" or from a
 * Maven path under a base address, plus one native entry chosen through "natives" for the
 * platform's OS. A set of library keys shared across the whole loop drops later versions of a
 * library already emitted. Every relative path is joined under the libraries folder and drops out
 * when the join is refused.
 */
#include <set>

#include "config/paths.hpp"
#include "core/files.hpp"
#include "core/text.hpp"
#include "game/versions/document.hpp"
#include "game/versions/hosts.hpp"
#include "game/versions/versions.hpp"

namespace ke {
namespace {

using namespace document;

// Two versions of one library (same group, artifact and classifier) give one entry.
std::string library_key(std::string_view name) {
  // Worked keys: "g:a:1.0" gives "g:a", "g:a:1.0:natives-linux" gives "g:a:natives-linux", and a
  // name with fewer than three parts is its own key.
  const auto parts = text::split(name, ':');
  if (parts.size() == 3) return std::string(parts[0]) + ":" + std::string(parts[1]);
  if (parts.size() >= 4) return std::string(parts[0]) + ":" + std::string(parts[1]) + ":" + std::string(parts[3]);
  return std::string(name);
}

// A library path from a document, or none when it would leave the libraries folder.
std::optional<fs::path> inside(const fs::path &libdir, const std::optional<std::string> &rel) {
  if (!rel) return std::nullopt;
  auto path = join_inside(libdir, *rel);
  return path ? std::optional<fs::path>(*path) : std::nullopt;
}

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again; "org.lwjgl" with "." to "/" gives "org/lwjgl".
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

void add_library(const fs::path &libdir, const Json &library, std::set<std::string> &seen, const GamePlatform &platform,
                 std::vector<LibraryFile> &result) {
  // get_ref throws unless "name" is a string; library_downloads only calls here after checking
  // that.
  const std::string &name = library["name"].get_ref<const std::string &>();
  // Libraries with "natives" bypass the key set and are not recorded in it. For all others the
  // first library with a given key wins in array order, which after a merge means the child's
  // version.
  if (!library.contains("natives") && !seen.insert(library_key(name)).second) return;

  const auto parts = text::split(name, ':');
  const std::string_view classifier = parts.size() >= 4 ? parts[3] : std::string_view();
  // A classifier such as "natives-linux" marks the main entry itself as native.
  const bool native_by_name = classifier.size() >= 8 && classifier.starts_with("natives-");

  if (const Json *artifact = find_at(library, {"downloads", "artifact"})) {
    auto rel = optional_string(*artifact, {"path"});
    // Without an explicit "path" the artifact's place follows from its Maven coordinate.
    if (!rel) rel = maven_path(name);
    if (auto path = inside(libdir, rel)) {
      const std::string url = string_or_empty(*artifact, {"url"});
      std::optional<DownloadItem> download;
      // Without a URL the entry is still listed, with no download, so its presence can be checked.
      if (!url.empty()) download = DownloadItem{url, *path, optional_string(*artifact, {"sha1"})};
      result.push_back({*path, std::move(download), native_by_name, true});
    }
  } else if (!(library.contains("natives") && library.contains("downloads"))) {
    auto rel = maven_path(name);
    if (auto path = inside(libdir, rel)) {
      std::string base = game_hosts::library_base();
      if (const std::string *own = string_at(library, {"url"})) {
        base = *own;
        // The base is joined by plain concatenation, so a missing trailing slash is added first.
        if (!base.ends_with('/')) base += '/';
      }
      result.push_back(
          {*path, DownloadItem{base + *rel, *path, optional_string(library, {"sha1"})}, native_by_name, true});
    }
  }

  // The OS's pattern, for example "natives-windows-${arch}" with arch_bits "64", becomes
  // "natives-windows-64" and is looked up under "downloads/classifiers". The result is a native
  // entry that stays off the class path.
  if (const std::string *pattern = string_at(library, {"natives", platform.os_name})) {
    const std::string native_classifier = replace_all(*pattern, "${arch}", platform.arch_bits);
    const Json *entry = find_at(library, {"downloads", "classifiers", native_classifier});
    auto path = entry != nullptr ? inside(libdir, optional_string(*entry, {"path"})) : std::nullopt;
    if (!path) return;
    std::optional<DownloadItem> download;
    if (const std::string *url = string_at(*entry, {"url"}))
      download = DownloadItem{*url, *path, optional_string(*entry, {"sha1"})};
    result.push_back({*path, std::move(download), true, false});
  }
}

} // namespace

// Worked examples: "org.ow2.asm:asm:9.6" gives "org/ow2/asm/asm/9.6/asm-9.6.jar", and
// "g.r:a:v:c@zip" gives "g/r/a/v/a-v-c.zip". The extension is split off at the first '@', and
// parts after the fourth are ignored.
std::optional<std::string> maven_path(std::string_view coordinate) {
  std::string_view extension = "jar";
  if (const auto at = coordinate.find('@'); at != std::string_view::npos) {
    extension = coordinate.substr(at + 1);
    coordinate = coordinate.substr(0, at);
  }
  const auto parts = text::split(coordinate, ':');
  if (parts.size() < 3) return std::nullopt;
  const std::string group = replace_all(std::string(parts[0]), ".", "/");
  const std::string artifact(parts[1]), version(parts[2]);
  std::string file = artifact + "-" + version;
  if (parts.size() >= 4) file += "-" + std::string(parts[3]);
  file += "." + std::string(extension);
  return group + "/" + artifact + "/" + version + "/" + file;
}

std::vector<LibraryFile> library_downloads(const VersionJson &version, const GamePlatform &platform) {
  std::vector<LibraryFile> result;
  const Json *libraries = find_at(version, {"libraries"});
  // A document without a "libraries" array yields no files rather than an error.
  if (libraries == nullptr || !libraries->is_array()) return result;
  const fs::path libdir = data_path("libraries");
  std::set<std::string> seen;
  for (const Json &library : *libraries) {
    if (!library.is_object() || library.empty() || !string_at(library, {"name"})) continue;
    const Json *rules = find_at(library, {"rules"});
    // No features are passed, so a rule gated on a feature being true never matches here.
    if (!rules_allow(rules, {}, platform)) continue;
    add_library(libdir, library, seen, platform, result);
  }
  return result;
}

// The jar is named after "jar", else "id". After a merge, a child without its own client carries
// its parent's id in "jar" and so reuses the parent's jar.
Result<ClientJar> client_jar_download(const VersionJson &version) {
  const std::string *name = string_at(version, {"jar"});
  if (name == nullptr) name = string_at(version, {"id"});
  const std::string jar_name = name != nullptr ? *name : std::string();
  if (!is_plain_name(jar_name)) return fail("version name not usable as a folder: \"" + jar_name + "\"");
  ClientJar jar{data_path("versions") / jar_name / (jar_name + ".jar"), std::nullopt};
  if (const Json *client = find_at(version, {"downloads", "client"}))
    jar.download = DownloadItem{string_or_empty(*client, {"url"}), jar.path, optional_string(*client, {"sha1"})};
  return jar;
}

// Every one of "argument", "file", "file/id" and "file/url" is required. The id becomes a file
// name, so it must be a plain name.
std::optional<LoggingConfig> logging_config(const VersionJson &version) {
  const Json *client = find_at(version, {"logging", "client"});
  if (client == nullptr || !client->is_object() || client->empty()) return std::nullopt;
  const std::string *argument = string_at(*client, {"argument"});
  const Json *file = find_at(*client, {"file"});
  if (argument == nullptr || file == nullptr || !file->is_object() || file->empty()) return std::nullopt;
  const std::string *id = string_at(*file, {"id"});
  const std::string *url = string_at(*file, {"url"});
  if (id == nullptr || url == nullptr || !is_plain_name(*id)) return std::nullopt;
  const fs::path dest = data_path("assets") / "log_configs" / *id;
  return LoggingConfig{*argument, DownloadItem{*url, dest, optional_string(*file, {"sha1"})}};
}

} // namespace ke
