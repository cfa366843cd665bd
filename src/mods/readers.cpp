/*
 * Turns Modrinth and CurseForge JSON replies into ProjectHit and ModVersion records without ever
 * failing on their shape. Each lookup goes through member, which gives null for a non-object or a
 * missing key, and then through a type check, so a wrong type lands on the field's default. The
 * integer readers accept only non-negative JSON integers, and any_number alone also takes
 * fractions. The hit and version parsers combine these readers with the two splitters, which
 * separate loader words from game versions, and with the dependency filters, which keep only the
 * ids of required projects.
 */
#include "mods/readers.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "net/endpoints.hpp"

namespace ke {
namespace {

// Compared with ranges::find, so a word matches only when it equals one of these exactly, case
// included.
constexpr std::array<std::string_view, 6> kLoaderWords = {"forge", "fabric", "quilt", "neoforge", "rift", "liteloader"};

// CurseForge's code for SHA-1 in a file's "hashes".
constexpr std::uint64_t kCurseForgeSha1Algo = 1;
// The relationType value that required_curseforge_dependencies keeps; every other relation is
// skipped.
constexpr std::uint64_t kCurseForgeRequired = 3;

// Null both when the key is absent and when value is not an object, so callers can look up keys in
// arbitrary JSON without checking its type first.
const Json *member(const Json &value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

// A JSON integer of 0 or more (signed or unsigned storage alike).
std::optional<std::uint64_t> non_negative_integer(const Json *value) {
  if (!value) return std::nullopt;
  // Unsigned storage is returned as it is, and signed storage passes only when it is non-negative.
  // A value stored as a float, such as one parsed from 3.0, fails both tests and gives none.
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(value->get<std::int64_t>());
  return std::nullopt;
}

// Any JSON number as a count, saturating at both ends.
std::uint64_t any_number(const Json *value) {
  if (!value || !value->is_number()) return 0;
  // Exact integers take this path; a negative integer stops at the next line before it can reach
  // the double conversion.
  if (auto exact = non_negative_integer(value)) return *exact;
  if (value->is_number_integer()) return 0; // negative
  // Fractions are truncated toward zero, NaN and non-positive values give 0, and anything at or
  // above 2^64 saturates: 1500.7 gives 1500, -2.5 gives 0, and 1e30 gives the largest uint64.
  const double d = value->get<double>();
  if (std::isnan(d) || d <= 0) return 0;
  if (d >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(d);
}

const Json *pointer(const Json &value, std::string_view path) {
  try {
    // A path that is not valid JSON Pointer syntax, such as one lacking the leading slash, throws
    // while ptr is built and is caught like the other failures.
    const Json::json_pointer ptr{std::string(path)};
    return value.contains(ptr) ? &value.at(ptr) : nullptr;
  } catch (const Json::exception &) {
    return nullptr; // a step through a value that cannot hold it
  }
}

std::vector<std::string> string_list_of(const Json &value, std::string_view key) {
  const Json *list = member(value, key);
  return list ? parse_string_list(*list) : std::vector<std::string>{};
}

bool is_loader_word(std::string_view word) { return std::ranges::find(kLoaderWords, word) != kLoaderWords.end(); }

} // namespace

std::string json_str(const Json &value, std::string_view key) {
  const Json *m = member(value, key);
  return m && m->is_string() ? m->get<std::string>() : std::string();
}

std::vector<std::string> parse_string_list(const Json &value) {
  std::vector<std::string> out;
  if (!value.is_array()) return out;
  for (const Json &element : value)
    if (element.is_string()) out.push_back(element.get<std::string>());
  return out;
}

std::optional<std::uint64_t> json_uint(const Json &value, std::string_view key) {
  return non_negative_integer(member(value, key));
}

const Json *json_array(const Json &value, std::string_view key) {
  const Json *m = member(value, key);
  return m && m->is_array() ? m : nullptr;
}

std::uint64_t json_count(const Json &value, std::string_view key) {
  return non_negative_integer(member(value, key)).value_or(0);
}

bool json_integer_equals(const Json &value, std::string_view key, std::uint64_t expected) {
  // An empty optional never compares equal to a value, so a missing or non-integer member never
  // matches, even when expected is 0.
  return non_negative_integer(member(value, key)) == expected;
}

std::optional<std::string> json_pointer_str(const Json &value, std::string_view path) {
  const Json *found = pointer(value, path);
  if (!found || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

SplitWords split_loader_categories(const std::vector<std::string> &words) {
  SplitWords out;
  // Each word goes to exactly one side, in its original order, and duplicates are kept.
  for (const std::string &word : words) (is_loader_word(word) ? out.selected : out.others).push_back(word);
  return out;
}

SplitWords split_curseforge_game_versions(const std::vector<std::string> &words) {
  SplitWords out;
  for (const std::string &word : words) {
    // Only the first byte is tested, so "1.20.1" counts as a version while "Forge" and the empty
    // word do not.
    const bool version = !word.empty() && word.front() >= '0' && word.front() <= '9';
    (version ? out.selected : out.others).push_back(word);
  }
  return out;
}

std::vector<std::string> required_modrinth_dependencies(const Json &dependencies) {
  std::vector<std::string> out;
  if (!dependencies.is_array()) return out;
  for (const Json &dependency : dependencies) {
    const Json *type = member(dependency, "dependency_type");
    const Json *project = member(dependency, "project_id");
    // The comparison is against a JSON string, so a dependency_type of another JSON type never
    // matches. A required entry without a string project_id is dropped.
    if (type && *type == "required" && project && project->is_string()) out.push_back(project->get<std::string>());
  }
  return out;
}

std::vector<std::string> required_curseforge_dependencies(const Json &dependencies) {
  std::vector<std::string> out;
  if (!dependencies.is_array()) return out;
  for (const Json &dependency : dependencies) {
    if (!json_integer_equals(dependency, "relationType", kCurseForgeRequired)) continue;
    // The numeric modId becomes decimal text, the same form parse_curseforge_hit gives project
    // ids. A missing or negative modId drops the entry.
    if (auto id = non_negative_integer(member(dependency, "modId"))) out.push_back(std::to_string(*id));
  }
  return out;
}

ProjectHit parse_modrinth_hit(const Json &hit, ContentKind searched) {
  ProjectHit out;
  out.id = json_str(hit, "project_id");
  out.slug = json_str(hit, "slug");
  out.title = json_str(hit, "title");
  out.description = json_str(hit, "description");
  out.author = json_str(hit, "author");
  out.downloads = json_count(hit, "downloads");
  out.follows = json_count(hit, "follows");
  // When no icon is given, icon_url stays empty rather than holding an empty string.
  if (std::string icon = json_str(hit, "icon_url"); !icon.empty()) out.icon_url = std::move(icon);
  out.date_modified = json_str(hit, "date_modified");
  // Shown categories come from the display list, loaders from the full list.
  out.categories = split_loader_categories(string_list_of(hit, "display_categories")).others;
  // Both lists come from the same split. Loader words are removed from display_categories and
  // taken from categories, so a hit tagged fabric shows fabric as a loader but not as a category.
  out.loaders = split_loader_categories(string_list_of(hit, "categories")).selected;
  // Built from the searched kind, not from anything in the hit, as base/type/slug; an empty slug
  // leaves a trailing slash.
  out.website_url = std::string(endpoints::modrinth_website_base) + "/" + std::string(modrinth_project_type(searched)) +
                    "/" + out.slug;
  out.source = CatalogSource::Modrinth;
  return out;
}

ProjectHit parse_curseforge_hit(const Json &hit) {
  ProjectHit out;
  // A missing or non-integer id becomes "0".
  out.id = std::to_string(non_negative_integer(member(hit, "id")).value_or(0));
  out.slug = json_str(hit, "slug");
  out.title = json_str(hit, "name");
  out.description = json_str(hit, "summary");
  // Only the first author is read; a hit with no authors gets an empty author.
  out.author = json_pointer_str(hit, "/authors/0/name").value_or("");
  // downloadCount goes through any_number and so accepts fractional values, while thumbsUpCount
  // must be an integer or counts as 0.
  out.downloads = any_number(member(hit, "downloadCount"));
  out.follows = json_count(hit, "thumbsUpCount");
  out.icon_url = json_pointer_str(hit, "/logo/thumbnailUrl");
  out.date_modified = json_str(hit, "dateModified");
  if (const Json *categories = member(hit, "categories"); categories && categories->is_array())
    for (const Json &category : *categories) out.categories.push_back(json_str(category, "name"));
  out.website_url =
      json_pointer_str(hit, "/links/websiteUrl").value_or(std::string(endpoints::curseforge_website_base));
  out.source = CatalogSource::CurseForge;
  return out;
}

std::optional<ModVersion> parse_modrinth_version(const Json &version) {
  const Json *files = member(version, "files");
  if (!files || !files->is_array() || files->empty()) return std::nullopt;
  // The first file is the fallback. The loop replaces it with the first file whose primary is a
  // true boolean, so any later primary files are ignored.
  const Json *chosen = &files->front();
  for (const Json &file : *files) {
    const Json *primary = member(file, "primary");
    if (primary && primary->is_boolean() && primary->get<bool>()) {
      chosen = &file;
      break;
    }
  }
  ModVersion out;
  out.project_id = json_str(version, "project_id");
  out.version_number = json_str(version, "version_number");
  out.game_versions = string_list_of(version, "game_versions");
  out.loaders = string_list_of(version, "loaders");
  out.url = json_str(*chosen, "url");
  out.file_name = json_str(*chosen, "filename");
  // sha1 stays none when hashes or its sha1 member is missing or is not a string.
  out.sha1 = json_pointer_str(*chosen, "/hashes/sha1");
  if (const Json *dependencies = member(version, "dependencies"))
    out.dependencies = required_modrinth_dependencies(*dependencies);
  out.version_type = json_str(version, "version_type");
  out.date = json_str(version, "date_published");
  out.downloads = json_count(version, "downloads");
  out.source = CatalogSource::Modrinth;
  return out;
}

ModVersion parse_curseforge_file(std::string_view project_id, const Json &file) {
  ModVersion out;
  out.project_id = std::string(project_id);
  out.version_number = json_str(file, "displayName");
  // Whatever is not a game version is kept as a loader, including any other labels the file lists
  // there.
  auto words = split_curseforge_game_versions(string_list_of(file, "gameVersions"));
  out.game_versions = std::move(words.selected);
  out.loaders = std::move(words.others);
  if (std::string url = json_str(file, "downloadUrl"); !url.empty()) out.url = std::move(url);
  out.file_name = json_str(file, "fileName");
  if (const Json *hashes = member(file, "hashes"); hashes && hashes->is_array()) {
    for (const Json &hash : *hashes) {
      // Only the first entry with the SHA-1 algo is looked at; the break follows it whether or not
      // its value is a string.
      if (!json_integer_equals(hash, "algo", kCurseForgeSha1Algo)) continue;
      if (const Json *value = member(hash, "value"); value && value->is_string()) out.sha1 = value->get<std::string>();
      break;
    }
  }
  if (const Json *dependencies = member(file, "dependencies"))
    out.dependencies = required_curseforge_dependencies(*dependencies);
  // releaseType 2 reads as beta and 3 as alpha; any other value, a missing one included, reads as
  // release.
  if (json_integer_equals(file, "releaseType", 2))
    out.version_type = "beta";
  else if (json_integer_equals(file, "releaseType", 3))
    out.version_type = "alpha";
  else
    out.version_type = "release";
  out.date = json_str(file, "fileDate");
  out.downloads = json_count(file, "downloadCount");
  out.source = CatalogSource::CurseForge;
  return out;
}

} // namespace ke
