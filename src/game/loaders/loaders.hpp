#pragma once
// Mod loaders: which loader versions exist for a game version (Fabric and legacy
// Fabric metadata services, Forge and NeoForge Maven repositories), and
// installing one as a version document in the data folder's "versions" folder.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/profile.hpp"
#include "core/error.hpp"
#include "core/json.hpp"
#include "platform/process.hpp"

namespace ke {

// ---- Loader metadata and versions ----

// The runs of ASCII digits in a version, in order; a run too large for 64 bits is
// left out. "1.20.1-47.2.0" gives [1, 20, 1, 47, 2, 0].
std::vector<std::uint64_t> numeric_parts(std::string_view version);

// Stable sort, newest first by numeric_parts; letters play no part.
void sort_newest_first(std::vector<std::string> &versions);

// The host of the Fabric metadata service for a game version: the legacy one for
// 1.13.2 and older, the current one otherwise (also for ids that do not parse).
std::string_view fabric_meta_host(std::string_view game_version);

// The prefix a NeoForge version must have for this game version ("20.4." for
// 1.20.4, "21.0." for 1.21, "26.1.0." for 26.1); none for ids that do not parse.
std::optional<std::string> neoforge_version_prefix(std::string_view game_version);

// The texts of the "<version>" elements of a maven-metadata.xml, in document order.
std::vector<std::string> maven_versions_from_text(std::string_view xml);

// The loader versions of a Fabric "/v2/versions/loader/<game>" answer, in its order.
std::vector<std::string> fabric_versions_from_json(const Json &answer);

// GET a maven-metadata.xml and read its versions.
Result<std::vector<std::string>> parse_maven_versions(const std::string &url);

// Loader versions for a game version, newest first where they are sorted (Forge,
// NeoForge); Fabric in the service's order; Vanilla empty without a request.
Result<std::vector<std::string>> list_loader_versions(Loader loader, std::string_view game_version);

// What the loader-versions job posts: the list, or empty when listing failed
// (an unsupported game version and an unreachable service look alike).
std::vector<std::string> loader_versions_or_empty(Loader loader, std::string_view game_version);

// ---- Addresses ----

// One path segment of an address: everything but unreserved characters is
// percent-encoded, and "." or ".." lose their meaning as well.
std::string url_path_segment(std::string_view text);

// The Fabric loader versions for a game version.
std::string fabric_versions_url(std::string_view game_version);

// The maven-metadata.xml of Forge or NeoForge; empty for other loaders.
std::string maven_metadata_url(Loader loader);

// The Fabric profile document of one loader version for one game version.
std::string fabric_profile_url(std::string_view game_version, std::string_view loader_version);

// The installer of a Forge or NeoForge version; empty for other loaders.
std::string installer_url(Loader loader, std::string_view loader_version);

// ---- Installation ----

using StatusCallback = std::function<void(const std::string &text)>;

// Installs the loader version and gives the version id to launch from then on.
// `java` runs the Forge and NeoForge installers; `status` receives status-line
// texts; `cancel` ends a running installer (checked every 150 ms).
Result<std::string> install_loader(Loader loader, std::string_view game_version, std::string_view loader_version,
                                   const std::filesystem::path &java, const StatusCallback &status,
                                   const std::atomic<bool> *cancel = nullptr);

// Fabric: fetches the profile document and writes versions/<id>/<id>.json.
Result<std::string> install_fabric(std::string_view game_version, std::string_view loader_version);

// Runs a prepared command to its end: true when it exits with code 0. A set cancel
// flag kills it and gives the cancellation error.
Result<bool> run_installer(const platform::ProcessSpec &command, const std::atomic<bool> *cancel = nullptr);

// The names in the data folder's "versions" folder; empty when it cannot be listed.
std::set<std::string> list_version_folders();

// The first name holding `key` whose lower-case form holds the loader's lower-case
// name (loader_name).
std::optional<std::string> find_loader_version_folder(const std::set<std::string> &folders, std::string_view key,
                                                      Loader loader);

} // namespace ke
