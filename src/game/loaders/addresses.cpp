/*
 * Builds the URLs of the loader services: it picks the Fabric metadata host by game version, makes
 * each variable path part a single encoded segment, and composes Forge and NeoForge metadata and
 * installer URLs under their maven paths.
 */
#include "game/loaders/loaders.hpp"

#include "core/text.hpp"
#include "game/versions/hosts.hpp"
#include "game/versions/versions.hpp"
#include "net/endpoints.hpp"

namespace ke {
namespace {

// The loaders' services: which host of net/endpoints.hpp plays which role. The
// paths below them are the services' own.
namespace loader_hosts {
constexpr std::string_view fabric_meta = endpoints::fabric_meta_host;
// Fabric for game versions 1.13.2 and older.
constexpr std::string_view legacy_fabric_meta = endpoints::legacy_fabric_meta_host;
constexpr std::string_view forge_maven = endpoints::forge_maven_host;
constexpr std::string_view neoforge_maven = endpoints::neoforge_maven_host;
} // namespace loader_hosts

constexpr std::string_view forge_path = "/net/minecraftforge/forge/";
constexpr std::string_view neoforge_path = "/releases/net/neoforged/neoforge/";

} // namespace

std::string_view fabric_meta_host(std::string_view game_version) {
  auto v = parse_game_version(game_version);
  // "1.13.2" gives major 1, minor 13 and goes to the legacy host; "1.14" and unparseable versions
  // go to the regular one.
  if (v && (v->major == 0 || (v->major == 1 && v->minor < 14))) return loader_hosts::legacy_fabric_meta;
  return loader_hosts::fabric_meta;
}

std::string url_path_segment(std::string_view text) {
  // "." and ".." would be taken as steps in the path by clients and servers alike.
  if (text == ".") return "%2E";
  if (text == "..") return "%2E%2E";
  // Every other value is percent-encoded, so a slash inside it cannot add a path level.
  return text::percent_encode(text);
}

std::string fabric_versions_url(std::string_view game_version) {
  // Game version "1.20.1" gives the path "/v2/versions/loader/1.20.1" on the chosen host.
  return game_hosts::https(fabric_meta_host(game_version), "/v2/versions/loader/" + url_path_segment(game_version));
}

std::string fabric_profile_url(std::string_view game_version, std::string_view loader_version) {
  return game_hosts::https(fabric_meta_host(game_version), "/v2/versions/loader/" + url_path_segment(game_version) +
                                                               "/" + url_path_segment(loader_version) +
                                                               "/profile/json");
}

// Only Forge and NeoForge publish maven metadata here; Vanilla and Fabric get an empty string.
std::string maven_metadata_url(Loader loader) {
  switch (loader) {
  case Loader::Forge:
    return game_hosts::https(loader_hosts::forge_maven, std::string(forge_path) + "maven-metadata.xml");
  case Loader::NeoForge:
    return game_hosts::https(loader_hosts::neoforge_maven, std::string(neoforge_path) + "maven-metadata.xml");
  case Loader::Vanilla:
  case Loader::Fabric:
    break;
  }
  return {};
}

std::string installer_url(Loader loader, std::string_view loader_version) {
  // The encoded version appears twice, as folder and in the file name:
  // "<version>/forge-<version>-installer.jar".
  const auto v = url_path_segment(loader_version);
  switch (loader) {
  case Loader::Forge:
    return game_hosts::https(loader_hosts::forge_maven, std::string(forge_path) + v + "/forge-" + v + "-installer.jar");
  case Loader::NeoForge:
    return game_hosts::https(loader_hosts::neoforge_maven,
                             std::string(neoforge_path) + v + "/neoforge-" + v + "-installer.jar");
  case Loader::Vanilla:
  case Loader::Fabric:
    break;
  }
  // Vanilla and Fabric have no installer, so callers get an empty URL.
  return {};
}

} // namespace ke
