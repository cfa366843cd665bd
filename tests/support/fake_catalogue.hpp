#pragma once
// Modrinth (API v2) and CurseForge (API v1, on the API host with a key and on the
// keyless proxy) on the loopback fake, with their real wire formats, and the
// files of their versions on cdn.modrinth.com and edge.forgecdn.net (real SHA-1s
// in every reply).
//
//   test::FakeServer fake;
//   test::ScopedFakeRouting routed(fake);
//   test::FakeCatalogue catalogue(fake);          // empty; add_defaults() for a stocked one
//   catalogue.add_project({.id = "AAAA0001", .slug = "alpha", .title = "Alpha"});
//   catalogue.add_version({.project_id = "AAAA0001", .game_versions = {"1.20.1"}, .loaders = {"fabric"},
//                          .file_name = "alpha-1.0.jar"});
//
// Served: Modrinth /search (limit, offset, index, query, facets), /tag/category,
// /project/{id|slug}, /project/{id|slug}/version (loaders, game_versions);
// CurseForge /mods/search, /categories, /mods/{id}, /mods/{id}/description,
// /mods/{id}/files, POST /mods/files and POST /mods. The API host answers 403
// without the right "x-api-key"; a key sent to the proxy is recorded in faults().
// More routes (hash look-ups, modpack archives) attach with on_modrinth /
// on_curseforge and read the stock through projects() and versions().

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mods/records.hpp"
#include "support/fake_server.hpp"

namespace ke::test {

struct FakeProject {
  CatalogSource source = CatalogSource::Modrinth;
  ContentKind kind = ContentKind::Mod;
  std::string id{}; // CurseForge: decimal digits
  std::string slug{};
  std::string title{};
  std::string description{};
  std::string author = "Kelvane Tests";
  std::uint64_t downloads = 0;
  std::uint64_t follows = 0;
  // Modrinth category names, CurseForge category ids (decimal).
  std::vector<std::string> categories{};
  std::string date_modified = "2024-01-01T00:00:00Z";
  std::string date_created = "2023-01-01T00:00:00Z";
  std::string body{}; // Modrinth: Markdown; CurseForge: the HTML description
  std::vector<std::string> gallery{};
  std::string source_url{};
  std::string issues_url{};
  std::string wiki_url{};
  std::string discord_url{}; // Modrinth only
  std::string license = "MIT";
};

struct FakeVersion {
  std::string project_id{};
  std::string version_number = "1.0.0";
  std::vector<std::string> game_versions{};
  // Modrinth loader words; on CurseForge they join gameVersions capitalised
  // ("Fabric"), as the catalogue lists them.
  std::vector<std::string> loaders{};
  std::vector<std::string> dependencies{}; // required project ids
  std::string file_name{};
  std::string body{}; // empty: a small jar naming the project
  std::string version_type = "release";
  std::string date = "2024-01-01T00:00:00Z";
  bool downloadable = true; // CurseForge: false sends "downloadUrl": null
  // Filled by add_version.
  std::string id{};
  std::string url{};
  std::string sha1{};
};

class FakeCatalogue {
public:
  // The key the API host accepts.
  static constexpr std::string_view kApiKey = "test-key";

  // Stock of add_defaults(): projects of every kind on both catalogues.
  static constexpr std::string_view kModrinthMod = "MRmod001";          // slug "iron-chests", requires kModrinthLib
  static constexpr std::string_view kModrinthLib = "MRlib001";          // slug "kelvane-lib"
  static constexpr std::string_view kModrinthModpack = "MRpack01";      // slug "kelvane-pack"
  static constexpr std::string_view kModrinthShader = "MRshad01";       // slug "soft-shadows"
  static constexpr std::string_view kModrinthResourcePack = "MRres001"; // slug "crisp-textures"
  static constexpr std::string_view kModrinthDataPack = "MRdata01"; // slug "more-trades": a data pack and a mod build
  static constexpr std::string_view kVulkanMod = "MRvulk01";        // slug "vulkanmod": builds for 1.20.1 and fake-1
  static constexpr std::string_view kRealVersions = "gvQqBUqZ";     // slug "lithium": the real versions reply
  static constexpr std::string_view kCurseForgeMod = "306";         // requires kCurseForgeLib
  static constexpr std::string_view kCurseForgeLib = "307";
  static constexpr std::string_view kCurseForgeModpack = "4001";
  static constexpr std::string_view kCurseForgeShader = "5001";
  static constexpr std::string_view kCurseForgeResourcePack = "6001";
  static constexpr std::string_view kCurseForgeDataPack = "7001";
  static constexpr std::string_view kCurseForgeWebsiteOnly = "8001"; // its file has no download address

  explicit FakeCatalogue(FakeServer &fake);
  ~FakeCatalogue();
  FakeCatalogue(const FakeCatalogue &) = delete;
  FakeCatalogue &operator=(const FakeCatalogue &) = delete;

  void add_defaults();
  void add_project(FakeProject project);
  // Serves the file and returns the version as listed (id, address, SHA-1 filled).
  FakeVersion add_version(FakeVersion version);
  // A category of a kind: Modrinth by name, CurseForge by id with this parent
  // (the kind's class id for a direct subcategory).
  void add_category(CatalogSource source, ContentKind kind, std::string id_or_name, std::string label,
                    std::optional<std::uint32_t> parent = std::nullopt);

  // Routes beside the built-in ones: "/version_files" becomes /v2/version_files on
  // the Modrinth API host; "/fingerprints" becomes /v1/fingerprints on the API
  // host (key checked) and the proxy's path on the proxy host.
  void on_modrinth(std::string path, FakeHandler handler);
  void on_curseforge(std::string path, FakeHandler handler);
  // Any other file on the catalogues' hosts (icons, archives); returns its SHA-1.
  std::string serve_file(std::string_view host, std::string path, std::string body);

  std::vector<FakeProject> projects() const;
  std::vector<FakeVersion> versions() const;
  std::optional<FakeVersion> version_by_file(std::string_view file_name) const;
  // Things a correct client never does (a key sent to the proxy).
  std::vector<std::string> faults() const;

  // The wire forms, for routes added by other tests.
  Json modrinth_version_json(const FakeVersion &version) const;
  Json curseforge_file_json(const FakeVersion &version) const;
  Json curseforge_mod_json(const FakeProject &project) const;

  struct State;

private:
  FakeServer &fake_;
  std::shared_ptr<State> state_;
};

} // namespace ke::test
