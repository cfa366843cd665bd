#pragma once
// The game maker's services for game files, in one place. Addresses are built from
// these; no request spells a host inline. Documents name further addresses of
// their own (version documents, client jars, runtime files), normally on these
// same hosts.

#include <array>
#include <string>
#include <string_view>

#include "net/endpoints.hpp"

namespace ke::game_hosts {

// The host names themselves live with every other host in net/endpoints.hpp; these
// say which role each plays for the game's files.

// Version manifest, version documents, the Java runtime index and its manifests.
inline constexpr std::string_view kMetaHost = endpoints::piston_meta_host;
// Client jars, logging configurations and Java runtime files, as the documents name them.
inline constexpr std::string_view kDataHost = endpoints::piston_data_host;
// The library repository for libraries that give no address of their own.
inline constexpr std::string_view kLibraryHost = endpoints::libraries_host;
// The content-addressed asset object store.
inline constexpr std::string_view kAssetObjectHost = endpoints::resources_host;

// Every host above, for test fakes that must answer for all of them.
inline constexpr std::array<std::string_view, 4> kAllHosts = {kMetaHost, kDataHost, kLibraryHost, kAssetObjectHost};

inline constexpr std::string_view kManifestPath = "/mc/game/version_manifest_v2.json";
inline constexpr std::string_view kRuntimeIndexPath =
    "/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json";

inline std::string https(std::string_view host, std::string_view path = "/") {
  return "https://" + std::string(host) + std::string(path);
}

inline std::string manifest_url() { return https(kMetaHost, kManifestPath); }
inline std::string runtime_index_url() { return https(kMetaHost, kRuntimeIndexPath); }
// Both bases end with "/"; a relative path follows directly.
inline std::string library_base() { return https(kLibraryHost); }
inline std::string asset_object_base() { return https(kAssetObjectHost); }

} // namespace ke::game_hosts
