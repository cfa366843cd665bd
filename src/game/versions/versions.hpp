#pragma once
// The game's own files: the version manifest and version documents (parents
// merged), rules, libraries, native libraries, the client jar, the logging
// configuration, assets and the Java runtime. Everything here plans or installs
// into the data folder laid out as the game maker's launcher lays out its own:
// versions/<id>/<id>.json and .jar, libraries, assets, runtimes.
//
// Every name taken from a downloaded document (version ids, library paths, asset
// index ids, logging file ids, runtime paths and links) stays inside its folder.

#include <atomic>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/json.hpp"
#include "game/versions/game_platform.hpp"
#include "net/net.hpp"

namespace ke {

// ---- Version manifest ----

struct VersionEntry {
  std::string id;
  std::string type; // "release", "snapshot", ... as the service sends them
  std::string url;  // the version document
  std::string sha1; // empty when the entry has none
};

struct Manifest {
  std::vector<VersionEntry> versions; // in document order
};

// Strict reading: "id", "type", "url" and "versions" are required, a member given
// twice is an error, each record may also be an array of its fields in order.
Result<Manifest> parse_manifest(std::string_view text);

// The current manifest from the network, else the stored copy. The stored copy is
// replaced (atomically) only by a reply that parses.
Result<Manifest> fetch_version_manifest();
// The stored copy only.
Result<Manifest> load_cached_manifest();

// What the version-manifest job reports; the shell's job posts these as messages.
struct ManifestJobReport {
  std::function<void(std::vector<VersionEntry> versions)> versions;
  std::function<void(const Error &error)> failed;
};

// The version-manifest job's steps: the stored list first (its failure is
// ignored), then the fresh one or a failure.
void run_version_manifest_steps(const ManifestJobReport &report);

// ---- Version documents ----

// A version document held as a generic JSON value; objects keep their members in
// ascending key order.
using VersionJson = Json;

// The complete (merged) document of `id`: from versions/<id>/<id>.json, else
// downloaded through its manifest entry (`manifest`, or the manifest fetched on
// demand when null). A stored document that no longer parses is fetched once
// more when the manifest knows it.
Result<VersionJson> load_version_json(std::string_view id, const std::vector<VersionEntry> *manifest = nullptr);

// The child document laid over its parent: child libraries first, parent arguments
// first, other members replaced by the child's; "inheritsFrom" is dropped and a
// child without its own client resolves to the parent's jar.
Result<VersionJson> merge_version_json(VersionJson child, VersionJson parent);

// versions/<id>/<id>.json in the data folder; an error for an id that is not a plain name.
Result<std::filesystem::path> version_json_path(std::string_view id);

struct GameVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  auto operator<=>(const GameVersion &) const = default;
};

// "1.20.1" -> {1, 20, 1}; "1.20" -> {1, 20, 0}; snapshots and pre-releases -> none.
std::optional<GameVersion> parse_game_version(std::string_view text);

// Whether this game version has the game's own graphics back-end option (26.2 and later).
bool has_graphics_backend_option(std::string_view game_version);

// ---- Rules, libraries, client jar, logging configuration ----

// Whether a "rules" member (null: absent) allows its library or argument on
// `platform` with the given enabled features.
bool rules_allow(const Json *rules, std::span<const std::string> features = {},
                 const GamePlatform &platform = running_platform());

// Relative path of a Maven artifact ("g.r:a:v[:c][@ext]"), "/" separated.
std::optional<std::string> maven_path(std::string_view coordinate);

struct LibraryFile {
  std::filesystem::path path;           // below the libraries folder
  std::optional<DownloadItem> download; // absent when no address is known
  bool native = false;                  // holds native code to extract before start
  bool classpath = false;               // belongs on the class path
};

// The files the document's libraries contribute, in library order (main entry
// before native entry). Touches no file; entries whose path would leave the
// libraries folder drop out.
std::vector<LibraryFile> library_downloads(const VersionJson &version,
                                           const GamePlatform &platform = running_platform());

struct ClientJar {
  std::filesystem::path path;
  std::optional<DownloadItem> download;
};

// versions/<jar or id>/<jar or id>.jar and its item when the document has
// "/downloads/client"; an error when the name is not a plain name.
Result<ClientJar> client_jar_download(const VersionJson &version);

struct LoggingConfig {
  std::string argument; // keeps its "${path}" placeholder
  DownloadItem download;
};

// The client logging configuration below assets/log_configs; none when the
// document names none (or names a file id that is not a plain name).
std::optional<LoggingConfig> logging_config(const VersionJson &version);

// ---- Assets ----

struct AssetCopy {
  std::string name; // "/" separated, below the game folder's "resources"
  std::string hash;
};

struct AssetPlan {
  std::string index_id;              // "legacy" when the document names none
  std::vector<DownloadItem> objects; // in index key order
  std::vector<AssetCopy> copies;     // empty unless copy_to_resources
  bool copy_to_resources = false;    // the index is "virtual" or "map_to_resources"
};

// Fetches (or finds valid) the document's asset index and plans the objects.
Result<AssetPlan> asset_downloads(const VersionJson &version);

// The plain copies into game_dir/resources; present files are left alone, a file
// that cannot be copied is skipped, a folder that cannot be made is an error.
Status copy_asset_resources(const AssetPlan &plan, const std::filesystem::path &game_dir);

// ---- Java runtime ----

// The game maker's runtime of `component` for this platform, installed below
// runtimes/<component> (with runtimes/<component>.ok once complete); gives its
// Java executable.
Result<std::filesystem::path> ensure_java_runtime(std::string_view component, const CountProgress &progress,
                                                  const std::atomic<bool> *cancel = nullptr,
                                                  const GamePlatform &platform = running_platform());

} // namespace ke
