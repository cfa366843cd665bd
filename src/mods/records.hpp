#pragma once
// How the launcher sees the two catalogues, Modrinth (API v2) and CurseForge (API
// v1): kinds, catalogue and sort choices, searches, results, categories, project
// details and downloadable versions. Plain records only, so that job messages can
// carry them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/profile.hpp"
#include "profiles/content.hpp"

namespace ke {

enum class CatalogSource : std::uint8_t { Modrinth = 0, CurseForge = 1 };

enum class SortOrder : std::uint8_t { Relevance = 0, Downloads = 1, Follows = 2, Newest = 3, Updated = 4 };

// Results per search page; the offset of page n is n times this.
inline constexpr std::uint64_t kSearchPageSize = 20;

struct SearchQuery {
  std::string text{};
  std::vector<std::string> categories{}; // Category::id values
  std::optional<std::string> game_version{};
  std::uint64_t page = 0;
  Loader loader = Loader::Vanilla; // Vanilla: any loader
  bool operator==(const SearchQuery &) const = default;
};

// Empty texts stand for values the catalogue did not give.
struct ProjectHit {
  std::string id{}; // CurseForge: the numeric id as decimal text
  std::string slug{};
  std::string title{};
  std::string description{};
  std::string author{};
  std::uint64_t downloads = 0;
  std::uint64_t follows = 0;
  std::optional<std::string> icon_url{};
  std::string date_modified{};
  std::vector<std::string> categories{};
  std::vector<std::string> loaders{}; // Modrinth only
  std::string website_url{};
  CatalogSource source = CatalogSource::Modrinth;
  bool operator==(const ProjectHit &) const = default;
};

struct SearchPage {
  std::vector<ProjectHit> hits{};
  std::uint64_t total = 0;
  bool operator==(const SearchPage &) const = default;
};

// One downloadable version reduced to its one installable file.
struct ModVersion {
  std::string project_id{};
  std::string version_number{};
  std::vector<std::string> game_versions{};
  std::vector<std::string> loaders{};
  // As the catalogue gives it; installed only when it is a plain file name.
  std::string file_name{};
  std::vector<std::string> dependencies{}; // project ids of required dependencies
  std::string version_type{};              // "release", "beta", "alpha", …
  std::string date{};                      // ISO 8601 as sent
  std::optional<std::string> url{};
  std::optional<std::string> sha1{};
  std::uint64_t downloads = 0;
  CatalogSource source = CatalogSource::Modrinth;
  bool operator==(const ModVersion &) const = default;
};

struct Category {
  std::string id{}; // Modrinth: the category name; CurseForge: the id as decimal text
  std::string label{};
  bool operator==(const Category &) const = default;
};

struct ProjectPage {
  std::string body{}; // Markdown (Modrinth) or plain text (CurseForge)
  std::vector<std::string> gallery{};
  std::vector<std::pair<std::string, std::string>> links{}; // ("Source", address), …
  std::string license{};
  bool operator==(const ProjectPage &) const = default;
};

// "mod", "modpack", "shader", "resourcepack", "datapack".
constexpr std::string_view modrinth_project_type(ContentKind kind) {
  switch (kind) {
  case ContentKind::Mod:
    return "mod";
  case ContentKind::Modpack:
    return "modpack";
  case ContentKind::Shader:
    return "shader";
  case ContentKind::ResourcePack:
    return "resourcepack";
  case ContentKind::DataPack:
    return "datapack";
  }
  return "mod";
}

constexpr std::uint32_t curseforge_class_id(ContentKind kind) {
  switch (kind) {
  case ContentKind::Mod:
    return 6;
  case ContentKind::Modpack:
    return 4471;
  case ContentKind::Shader:
    return 6552;
  case ContentKind::ResourcePack:
    return 12;
  case ContentKind::DataPack:
    return 6945;
  }
  return 6;
}

// Only mods and modpacks are filtered by loader.
constexpr bool takes_loader_filter(ContentKind kind) {
  return kind == ContentKind::Mod || kind == ContentKind::Modpack;
}

constexpr std::string_view modrinth_sort_index(SortOrder sort) {
  switch (sort) {
  case SortOrder::Relevance:
    return "relevance";
  case SortOrder::Downloads:
    return "downloads";
  case SortOrder::Follows:
    return "follows";
  case SortOrder::Newest:
    return "newest";
  case SortOrder::Updated:
    return "updated";
  }
  return "relevance";
}

constexpr std::uint32_t curseforge_sort_field(SortOrder sort) {
  switch (sort) {
  case SortOrder::Relevance:
    return 2;
  case SortOrder::Downloads:
    return 6;
  case SortOrder::Follows:
    return 12;
  case SortOrder::Newest:
    return 11;
  case SortOrder::Updated:
    return 3;
  }
  return 2;
}

// The loader word of a filtering loader ("forge", "fabric", "neoforge"); empty for
// Vanilla, which filters nothing.
constexpr std::string_view modrinth_loader_word(Loader loader) {
  switch (loader) {
  case Loader::Forge:
    return "forge";
  case Loader::Fabric:
    return "fabric";
  case Loader::NeoForge:
    return "neoforge";
  case Loader::Vanilla:
    return "";
  }
  return "";
}

// CurseForge's modLoaderType of a filtering loader; 0 for Vanilla.
constexpr std::uint32_t curseforge_loader_type(Loader loader) {
  switch (loader) {
  case Loader::Forge:
    return 1;
  case Loader::Fabric:
    return 4;
  case Loader::NeoForge:
    return 6;
  case Loader::Vanilla:
    return 0;
  }
  return 0;
}

} // namespace ke
