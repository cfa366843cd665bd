/*
 * Serves a fake Modrinth and CurseForge catalogue to tests through a FakeServer. The constructor
 * registers handlers on the API, proxy and CDN hosts. Each handler splits a recorded request's
 * path below its API prefix, routes it, and answers with JSON built from in-memory projects,
 * versions and categories. All of that data lives in one State, shared by pointer between the
 * catalogue and its handlers and guarded by a single mutex. Tests seed it with add_project before
 * add_version, since a version takes its source from its project, then read back what was stored
 * and check faults for API keys sent to hosts that must not receive one.
 */
#include "support/fake_catalogue.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "core/hash.hpp"
#include "core/text.hpp"
#include "net/endpoints.hpp"
#include "support/zip_builder.hpp"

namespace ke::test {
namespace {

using endpoints::curseforge_api_host;
using endpoints::curseforge_cdn_host;
using endpoints::curseforge_proxy_host;
using endpoints::modrinth_api_host;
using endpoints::modrinth_cdn_host;

// Paths of the API bases on their hosts.
constexpr std::string_view kModrinthPrefix = "/v2";
// Paths under which the direct CurseForge API host and the proxy host serve the same routes; the
// proxy's path has one segment more.
constexpr std::string_view kCurseForgePrefix = "/v1";
constexpr std::string_view kProxyPrefix = "/v1/cf";
// First numeric id handed to a CurseForge version; each CurseForge add_version takes the next one,
// so on a fresh catalogue the first file is 4600000 and the second is 4600001.
constexpr std::uint64_t kFirstCurseForgeFileId = 4'600'000;

// Hashes bytes with the given OpenSSL digest and spells each byte as two lowercase hex digits,
// high nibble first, so byte 0xA3 becomes "a3". The result is twice the digest size: 128
// characters for SHA-512 and 32 for MD5.
std::string digest_hex(std::string_view bytes, const EVP_MD *kind) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, kind, nullptr);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

// Each char is cast to unsigned char before std::tolower, because passing a negative char value to
// it is undefined; only the current C locale's single-byte mapping applies.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Case-insensitive substring test used by both search routes; an empty needle matches everything,
// but callers skip the test when the search text is empty.
bool contains_folded(std::string_view haystack, std::string_view needle) {
  return ascii_lower(haystack).find(ascii_lower(needle)) != std::string::npos;
}

// Parses "a=1&b=x" into {a:"1", b:"x"}; a pair without '=' maps its whole text to an empty value,
// empty pairs from "&&" are skipped, and a repeated key keeps its last value ("a=1&a=2" gives
// "2").
std::map<std::string, std::string> query_values(std::string_view query) {
  std::map<std::string, std::string> out;
  for (std::string_view pair : text::split(query, '&')) {
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    out[text::percent_decode(pair.substr(0, eq), true)] =
        eq == std::string_view::npos ? "" : text::percent_decode(pair.substr(eq + 1), true);
  }
  return out;
}

// Reads a decimal query parameter; a missing key, an empty value or any non-digit character
// (including a sign, so "-1") yields the fallback instead of a partial number. Example: "25" gives
// 25, "2x" gives the fallback.
std::uint64_t number_or(const std::map<std::string, std::string> &query, const std::string &key,
                        std::uint64_t fallback) {
  auto it = query.find(key);
  if (it == query.end() || it->second.empty()) return fallback;
  std::uint64_t value = 0;
  for (char c : it->second) {
    if (c < '0' || c > '9') return fallback;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// The path below the prefix as decoded segments: "/v2/project/a%2Fb/version" ->
// ["project", "a/b", "version"].
std::optional<std::vector<std::string>> segments_below(const RecordedRequest &request, std::string_view prefix) {
  // raw_path is still percent-encoded, so splitting on '/' happens before decoding and an encoded
  // slash stays inside one segment.
  std::string_view rest = request.raw_path;
  if (!rest.starts_with(prefix)) return std::nullopt;
  rest.remove_prefix(prefix.size());
  // Drops the single slash after the prefix so the first segment is not empty; "/v2/search" gives
  // ["search"].
  if (rest.starts_with('/')) rest.remove_prefix(1);
  std::vector<std::string> out;
  for (std::string_view piece : text::split(rest, '/')) out.push_back(text::percent_decode(piece));
  return out;
}

// Maps a kind to the project_type word the Modrinth routes use; the same word also names the class
// entries of the CurseForge categories route.
std::string modrinth_type_word(ContentKind kind) {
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
  // Reached only for a value outside the listed enumerators, which is then treated as a mod.
  return "mod";
}

// The numeric classId each kind is filed under on the CurseForge side; search, categories and the
// mod form all compare or emit this value.
std::uint32_t class_id_of(ContentKind kind) {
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

// How CurseForge spells a loader among a file's game versions.
std::string curseforge_loader_label(std::string_view word) {
  // Unknown words pass through unchanged ("iris" stays "iris"), and an empty word stays empty,
  // which the file and search routes treat as no loader filter.
  if (word == "fabric") return "Fabric";
  if (word == "forge") return "Forge";
  if (word == "neoforge") return "NeoForge";
  if (word == "quilt") return "Quilt";
  return std::string(word);
}

// Turns a modLoaderType query number into a loader word; 0 and any unlisted number give "", so an
// absent or unknown type disables loader filtering.
std::string_view loader_of_type(std::uint64_t type) {
  switch (type) {
  case 1:
    return "forge";
  case 4:
    return "fabric";
  case 5:
    return "quilt";
  case 6:
    return "neoforge";
  default:
    return "";
  }
}

// Modrinth project replies send null rather than "" for an unset link; the CurseForge mod form
// passes its links through as plain strings instead.
Json null_if_empty(const std::string &text) { return text.empty() ? Json(nullptr) : Json(text); }

// Serializes the value and wraps it as a JSON reply, 200 unless told otherwise.
FakeReply json_reply(const Json &value, int status = 200) { return FakeReply::json(value.dump(), status); }
FakeReply not_found() { return json_reply(Json{{"error", "not_found"}, {"description", "not found"}}, 404); }

// Loads a fixture file byte for byte from the directory named by KE_SUPPORT_DATA_DIR; a missing
// file throws so a misplaced fixture stops the test instead of serving an empty reply.
std::string read_support_data(const std::string &name) {
  std::ifstream in(std::filesystem::path(KE_SUPPORT_DATA_DIR) / name, std::ios::binary);
  if (!in) throw std::runtime_error("fake catalogue: missing support data " + name);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

} // namespace

// Holds all catalogue data behind one mutex. The public FakeCatalogue methods and the route entry
// points (modrinth, curseforge, the CDN handler) take the lock; the wire-form and search helpers
// assume the caller already holds it and never lock themselves.
struct FakeCatalogue::State {
  // A category entry for either source. For Modrinth, id is the name shown in the tag list. For
  // CurseForge, id must be numeric because the routes pass it to std::stoull.
  struct FakeCategory {
    CatalogSource source;
    ContentKind kind;
    std::string id; // Modrinth name, CurseForge id
    std::string label;
    // Emitted as parentCategoryId only by the CurseForge categories route; left unset, the field
    // is omitted there.
    std::optional<std::uint32_t> parent;
    // Only the Modrinth tag route emits header; add_category always leaves the default, so other
    // headers are set by pushing an entry directly.
    std::string header = "categories";
  };

  // mutable so the const route and lookup methods can lock it. It is a plain std::mutex, so no
  // code path may lock it twice on one thread.
  mutable std::mutex lock;
  std::vector<FakeProject> projects;
  std::vector<FakeVersion> versions;
  std::vector<FakeCategory> categories;
  std::map<std::string, std::string> files;        // "host/raw path" -> body
  std::map<std::string, std::string> raw_versions; // Modrinth project id -> versions reply served as is
  // One text per request that carried an x-api-key header to a host that must not get one; tests
  // read these back through FakeCatalogue::faults.
  std::vector<std::string> faults;
  // Counter for CurseForge file ids; only CurseForge versions advance it, and Modrinth versions
  // never read it.
  std::uint64_t next_file_id = kFirstCurseForgeFileId;

  // Finds the first project of the source whose id matches; Modrinth also accepts the slug, so
  // "/project/iron-chests" and "/project/<id>" reach the same project, while CurseForge lookups
  // need the numeric id.
  const FakeProject *project(CatalogSource source, std::string_view id_or_slug) const {
    for (const auto &p : projects)
      if (p.source == source && (p.id == id_or_slug || (source == CatalogSource::Modrinth && p.slug == id_or_slug)))
        return &p;
    return nullptr;
  }

  // Returns pointers into versions in insertion order, which later decides latest_version and the
  // order of file lists. The pointers stay valid only until versions next grows, so callers use
  // them while holding the lock.
  std::vector<const FakeVersion *> versions_of(const FakeProject &project) const {
    std::vector<const FakeVersion *> out;
    for (const auto &v : versions)
      if (v.project_id == project.id && project.source == source_of(v)) out.push_back(&v);
    return out;
  }

  // Takes the source from the first project with the version's project id. A version whose project
  // has not been added yet counts as Modrinth, which is why add_version needs its project added
  // first.
  CatalogSource source_of(const FakeVersion &version) const {
    for (const auto &p : projects)
      if (p.id == version.project_id) return p.source;
    return CatalogSource::Modrinth;
  }

  // Looks up a CurseForge category label by id; an unknown id is returned as its own label, so a
  // project may name a category that was never added.
  std::string category_label(std::string_view id) const {
    for (const auto &c : categories)
      if (c.source == CatalogSource::CurseForge && c.id == id) return c.label;
    return std::string(id);
  }

  // Takes the lock itself, so handlers call it before they enter a locking route method; calling
  // it while lock is held would deadlock.
  void fault(std::string text) {
    std::lock_guard guard(lock);
    faults.push_back(std::move(text));
  }

  // Modrinth wire forms.
  Json modrinth_version(const FakeVersion &v) const {
    // Every dependency is listed as required and names only the project, with no version pinned.
    Json dependencies = Json::array();
    for (const auto &d : v.dependencies)
      dependencies.push_back(
          {{"version_id", nullptr}, {"project_id", d}, {"file_name", nullptr}, {"dependency_type", "required"}});
    // The sha1 was stored by add_version, while sha512 is recomputed from the body on each call;
    // both describe the same bytes only while body and sha1 are left as add_version set them.
    return Json{
        {"id", v.id},
        {"project_id", v.project_id},
        {"author_id", "author01"},
        {"featured", false},
        {"name", v.version_number},
        {"version_number", v.version_number},
        {"changelog", ""},
        {"changelog_url", nullptr},
        {"date_published", v.date},
        {"downloads", 0},
        {"version_type", v.version_type},
        {"status", "listed"},
        {"requested_status", nullptr},
        {"game_versions", v.game_versions},
        {"loaders", v.loaders},
        {"files", Json::array({Json{{"hashes", {{"sha1", v.sha1}, {"sha512", digest_hex(v.body, EVP_sha512())}}},
                                    {"url", v.url},
                                    {"filename", v.file_name},
                                    {"primary", true},
                                    {"size", v.body.size()},
                                    {"file_type", nullptr}}})},
        {"dependencies", dependencies}};
  }

  // Merges the project's own categories with every loader of its versions, without duplicates, in
  // first-seen order. Example: the seeded iron chests project gives ["storage", "fabric",
  // "forge"]. Search facets on categories therefore match loaders too.
  std::vector<std::string> modrinth_category_words(const FakeProject &p) const {
    std::vector<std::string> words = p.categories;
    for (const FakeVersion *v : versions_of(p))
      for (const auto &loader : v->loaders)
        if (std::ranges::find(words, loader) == words.end()) words.push_back(loader);
    return words;
  }

  // Game versions across all versions of the project, deduplicated in insertion order; {"1.20.1"}
  // then {"1.20.1", "1.19.4"} gives ["1.20.1", "1.19.4"].
  std::vector<std::string> game_versions_of(const FakeProject &p) const {
    std::vector<std::string> out;
    for (const FakeVersion *v : versions_of(p))
      for (const auto &g : v->game_versions)
        if (std::ranges::find(out, g) == out.end()) out.push_back(g);
    return out;
  }

  // The search-hit form of a project. latest_version is the id of the last version added for it,
  // or "" when it has none.
  Json modrinth_hit(const FakeProject &p) const {
    auto versions = versions_of(p);
    return Json{{"project_id", p.id},
                {"project_type", modrinth_type_word(p.kind)},
                {"slug", p.slug},
                {"author", p.author},
                {"title", p.title},
                {"description", p.description},
                {"categories", modrinth_category_words(p)},
                {"display_categories", modrinth_category_words(p)},
                {"versions", game_versions_of(p)},
                {"downloads", p.downloads},
                {"follows", p.follows},
                {"icon_url", "https://cdn.modrinth.com/data/" + p.id + "/icon.png"},
                {"date_created", p.date_created},
                {"date_modified", p.date_modified},
                {"latest_version", versions.empty() ? "" : versions.back()->id},
                {"license", p.license},
                {"client_side", "required"},
                {"server_side", "optional"},
                {"gallery", p.gallery},
                {"featured_gallery", nullptr},
                {"color", 8703084}};
  }

  // The full project form. The gallery turns into objects with fixed metadata, and versions lists
  // version ids in insertion order.
  Json modrinth_project(const FakeProject &p) const {
    Json gallery = Json::array();
    for (const auto &url : p.gallery)
      gallery.push_back({{"url", url},
                         {"featured", false},
                         {"title", nullptr},
                         {"description", nullptr},
                         {"created", p.date_created},
                         {"ordering", 0}});
    Json version_ids = Json::array();
    for (const FakeVersion *v : versions_of(p)) version_ids.push_back(v->id);
    return Json{{"id", p.id},
                {"slug", p.slug},
                {"project_type", modrinth_type_word(p.kind)},
                {"team", "team0001"},
                {"title", p.title},
                {"description", p.description},
                {"body", p.body},
                {"categories", p.categories},
                {"loaders", modrinth_category_words(p)},
                {"game_versions", game_versions_of(p)},
                {"downloads", p.downloads},
                {"followers", p.follows},
                {"icon_url", "https://cdn.modrinth.com/data/" + p.id + "/icon.png"},
                {"source_url", null_if_empty(p.source_url)},
                {"issues_url", null_if_empty(p.issues_url)},
                {"wiki_url", null_if_empty(p.wiki_url)},
                {"discord_url", null_if_empty(p.discord_url)},
                {"license", {{"id", p.license}, {"name", p.license}, {"url", nullptr}}},
                {"gallery", gallery},
                {"versions", version_ids},
                {"published", p.date_created},
                {"updated", p.date_modified}};
  }

  // CurseForge wire forms.
  Json curseforge_file(const FakeVersion &v) const {
    // std::stoull throws on a non-numeric id, so any FakeVersion rendered here must carry the
    // numeric id that add_version assigns on the CurseForge side, and a numeric project id.
    const std::uint64_t id = std::stoull(v.id);
    Json game_versions = Json::array();
    for (const auto &g : v.game_versions) game_versions.push_back(g);
    // Loader labels are appended after the game versions in the same list, e.g. {"1.20.1",
    // "Fabric"}; the file route's loader filter compares against these labels.
    for (const auto &l : v.loaders) game_versions.push_back(curseforge_loader_label(l));
    Json dependencies = Json::array();
    // Dependency project ids must also be numeric for the same std::stoull reason.
    for (const auto &d : v.dependencies) dependencies.push_back({{"modId", std::stoull(d)}, {"relationType", 3}});
    // "beta" maps to 2, "alpha" to 3, and any other version_type, including an empty one, to 1.
    const int release_type = v.version_type == "beta" ? 2 : v.version_type == "alpha" ? 3 : 1;
    return Json{{"id", id},
                {"gameId", 432},
                {"modId", std::stoull(v.project_id)},
                {"isAvailable", true},
                {"displayName", v.version_number},
                {"fileName", v.file_name},
                {"releaseType", release_type},
                {"fileStatus", 4},
                {"hashes", Json::array({Json{{"value", v.sha1}, {"algo", 1}},
                                        Json{{"value", digest_hex(v.body, EVP_md5())}, {"algo", 2}}})},
                {"fileDate", v.date},
                {"fileLength", v.body.size()},
                {"downloadCount", 0},
                {"downloadUrl", v.downloadable ? Json(v.url) : Json(nullptr)},
                {"gameVersions", game_versions},
                {"sortableGameVersions", Json::array()},
                {"dependencies", dependencies},
                {"isServerPack", false},
                {"fileFingerprint", 0},
                {"modules", Json::array()}};
  }

  // Every category id in the project must be numeric; each category is reported with its label
  // from the category list and with the project's class id as both classId and parentCategoryId.
  Json curseforge_mod(const FakeProject &p) const {
    Json categories = Json::array();
    for (const auto &c : p.categories)
      categories.push_back({{"id", std::stoull(c)},
                            {"gameId", 432},
                            {"name", category_label(c)},
                            {"slug", c},
                            {"classId", class_id_of(p.kind)},
                            {"parentCategoryId", class_id_of(p.kind)}});
    Json screenshots = Json::array();
    for (const auto &url : p.gallery)
      screenshots.push_back({{"id", 1},
                             {"modId", std::stoull(p.id)},
                             {"title", "shot"},
                             {"description", ""},
                             {"thumbnailUrl", url},
                             {"url", url}});
    Json latest = Json::array();
    // latestFiles holds every version of the project, in insertion order, rather than a single
    // newest one.
    for (const FakeVersion *v : versions_of(p)) latest.push_back(curseforge_file(*v));
    const std::string logo = "https://media.forgecdn.net/avatars/thumbnails/" + p.id + "/64/64/logo.png";
    return Json{{"id", std::stoull(p.id)},
                {"gameId", 432},
                {"name", p.title},
                {"slug", p.slug},
                {"links",
                 {{"websiteUrl", "https://www.curseforge.com/minecraft/mc-mods/" + p.slug},
                  {"wikiUrl", p.wiki_url},
                  {"issuesUrl", p.issues_url},
                  {"sourceUrl", p.source_url}}},
                {"summary", p.description},
                {"status", 4},
                {"downloadCount", p.downloads},
                {"isFeatured", false},
                {"primaryCategoryId", p.categories.empty() ? 0 : std::stoull(p.categories.front())},
                {"categories", categories},
                {"classId", class_id_of(p.kind)},
                {"authors", Json::array({Json{{"id", 1}, {"name", p.author}, {"url", "https://www.curseforge.com"}}})},
                {"logo", {{"id", 1}, {"modId", std::stoull(p.id)}, {"thumbnailUrl", logo}, {"url", logo}}},
                {"screenshots", screenshots},
                {"latestFiles", latest},
                {"dateCreated", p.date_created},
                {"dateModified", p.date_modified},
                {"dateReleased", p.date_modified},
                {"allowModDistribution", true},
                {"isAvailable", true},
                {"thumbsUpCount", p.follows}};
  }

  // Modrinth routes.
  FakeReply modrinth(const RecordedRequest &request) const {
    // Parsing happens before taking the lock; from the lock_guard on, every branch, including the
    // search and version helpers, runs with the lock held.
    auto segments = segments_below(request, kModrinthPrefix);
    if (!segments) return not_found();
    const auto query = query_values(request.query);
    const auto &s = *segments;
    std::lock_guard guard(lock);
    // Routes: "search", "tag/category", "project/{id or slug}" and "project/{id or slug}/version";
    // any other path, including a longer one under project, falls through to the 404 at the end.
    if (s == std::vector<std::string>{"search"}) return modrinth_search(query);
    if (s == std::vector<std::string>{"tag", "category"}) {
      Json out = Json::array();
      for (const auto &c : categories)
        if (c.source == CatalogSource::Modrinth)
          out.push_back({{"icon", "<svg></svg>"},
                         {"name", c.id},
                         {"project_type", modrinth_type_word(c.kind)},
                         {"header", c.header}});
      return json_reply(out);
    }
    if (s.size() >= 2 && s[0] == "project") {
      const FakeProject *p = project(CatalogSource::Modrinth, s[1]);
      if (!p) return not_found();
      if (s.size() == 2) return json_reply(modrinth_project(*p));
      if (s.size() == 3 && s[2] == "version") {
        // raw_versions is keyed by project id, so a slug request still finds the stored reply
        // through the resolved project; the stored text goes out unchanged and ignores the loader
        // and game version filters.
        if (auto raw = raw_versions.find(p->id); raw != raw_versions.end()) return FakeReply::json(raw->second);
        return json_reply(modrinth_versions(*p, query));
      }
    }
    return not_found();
  }

  // The query value is a JSON array of strings, as in loaders=["fabric"]. A missing key or text
  // that is not such an array yields an empty list, which callers treat as no filter rather than
  // an error.
  static std::vector<std::string> json_word_list(const std::map<std::string, std::string> &query, const char *key) {
    auto it = query.find(key);
    if (it == query.end()) return {};
    try {
      return Json::parse(it->second).get<std::vector<std::string>>();
    } catch (const Json::exception &) {
      return {};
    }
  }

  Json modrinth_versions(const FakeProject &p, const std::map<std::string, std::string> &query) const {
    const auto loaders = json_word_list(query, "loaders");
    const auto games = json_word_list(query, "game_versions");
    Json out = Json::array();
    for (const FakeVersion *v : versions_of(p)) {
      // An empty wanted list accepts every version; otherwise the version needs at least one of
      // the wanted words.
      auto any_of = [](const std::vector<std::string> &wanted, const std::vector<std::string> &have) {
        return wanted.empty() ||
               std::ranges::any_of(wanted, [&](const auto &w) { return std::ranges::find(have, w) != have.end(); });
      };
      // Both filters must pass. With loaders=["forge"] and game_versions=["1.20.1"], the seeded
      // iron chests project returns only its forge build.
      if (any_of(loaders, v->loaders) && any_of(games, v->game_versions)) out.push_back(modrinth_version(*v));
    }
    return out;
  }

  // Takes one "key:value" facet; only project_type, versions and categories are understood, and a
  // facet without a colon or with another key never matches.
  bool modrinth_facet_matches(const FakeProject &p, std::string_view facet) const {
    auto colon = facet.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view key = facet.substr(0, colon), value = facet.substr(colon + 1);
    if (key == "project_type") return modrinth_type_word(p.kind) == value;
    if (key == "versions") {
      auto games = game_versions_of(p);
      return std::ranges::find(games, value) != games.end();
    }
    if (key == "categories") {
      auto words = modrinth_category_words(p);
      return std::ranges::find(words, value) != words.end();
    }
    return false;
  }

  // facets is a JSON array of arrays: the project must satisfy every inner array, and an inner
  // array is satisfied by any one of its facets. Example:
  // [["categories:fabric","categories:forge"],["versions:1.20.1"]] keeps projects with either
  // loader that also support 1.20.1.
  FakeReply modrinth_search(const std::map<std::string, std::string> &query) const {
    Json facets = Json::array();
    if (auto it = query.find("facets"); it != query.end()) {
      try {
        // Text that is not JSON yields a 400; valid JSON of another shape is accepted and iterated
        // as is.
        facets = Json::parse(it->second);
      } catch (const Json::exception &) {
        return json_reply(Json{{"error", "invalid_input"}, {"description", "bad facets"}}, 400);
      }
    }
    const std::string text = query.contains("query") ? query.at("query") : "";
    std::vector<const FakeProject *> found;
    for (const auto &p : projects) {
      if (p.source != CatalogSource::Modrinth) continue;
      // Text search is a case-insensitive substring test on title, slug and description; a project
      // passes if any of the three contains it.
      if (!text.empty() && !contains_folded(p.title, text) && !contains_folded(p.slug, text) &&
          !contains_folded(p.description, text))
        continue;
      bool all = true;
      for (const Json &any : facets) {
        bool one = false;
        // An inner element that is not an array leaves one false, so that whole facet group
        // rejects every project; an empty inner array does the same.
        if (any.is_array())
          for (const Json &facet : any)
            one = one || (facet.is_string() && modrinth_facet_matches(p, facet.get<std::string>()));
        all = all && one;
      }
      if (all) found.push_back(&p);
    }
    // Any index other than the four sort keys, including the default "relevance", keeps the
    // projects in the order they were added; each sort is stable and descending.
    const std::string index = query.contains("index") ? query.at("index") : "relevance";
    if (index == "downloads") std::ranges::stable_sort(found, std::greater{}, &FakeProject::downloads);
    if (index == "follows") std::ranges::stable_sort(found, std::greater{}, &FakeProject::follows);
    if (index == "newest") std::ranges::stable_sort(found, std::greater{}, &FakeProject::date_created);
    if (index == "updated") std::ranges::stable_sort(found, std::greater{}, &FakeProject::date_modified);
    // offset 5 with limit 10 over 12 matches returns entries 5 to 11, so 7 hits, while total_hits
    // still reports 12. A limit above 100 is cut to 100, and a limit of 0 returns no hits.
    const std::uint64_t offset = number_or(query, "offset", 0),
                        limit = std::min<std::uint64_t>(number_or(query, "limit", 10), 100);
    Json hits = Json::array();
    for (std::uint64_t i = offset; i < found.size() && i < offset + limit; ++i) hits.push_back(modrinth_hit(*found[i]));
    return json_reply(Json{{"hits", hits}, {"offset", offset}, {"limit", limit}, {"total_hits", found.size()}});
  }

  // CurseForge routes.
  FakeReply curseforge(const RecordedRequest &request, std::string_view prefix) const {
    // The prefix differs by host ("/v1" direct, "/v1/cf" through the proxy), so both hosts reach
    // the same segment routes below it.
    auto segments = segments_below(request, prefix);
    if (!segments) return not_found();
    const auto query = query_values(request.query);
    const auto &s = *segments;
    std::lock_guard guard(lock);
    // POST routes are the two batch lookups; a body that is not JSON gets a bare 400, and any
    // other POST path gets a 404.
    if (request.method == "POST") {
      Json body;
      try {
        body = Json::parse(request.body);
      } catch (const Json::exception &) {
        return FakeReply::status_only(400);
      }
      Json data = Json::array();
      if (s == std::vector<std::string>{"mods", "files"} && body.contains("fileIds")) {
        // Results follow the order of the requested ids; unknown ids and non-numeric entries are
        // skipped without error, and a repeated id yields a repeated file.
        for (const Json &id : body["fileIds"])
          for (const auto &v : versions)
            if (source_of(v) == CatalogSource::CurseForge && id.is_number() &&
                v.id == std::to_string(id.get<std::uint64_t>()))
              data.push_back(curseforge_file(v));
        return json_reply(Json{{"data", data}});
      }
      // Same batch rule for projects: numeric ids only, unknown ids skipped, and the reply is
      // wrapped in a data member even when it is empty.
      if (s == std::vector<std::string>{"mods"} && body.contains("modIds")) {
        for (const Json &id : body["modIds"])
          if (id.is_number())
            if (const FakeProject *p = project(CatalogSource::CurseForge, std::to_string(id.get<std::uint64_t>())))
              data.push_back(curseforge_mod(*p));
        return json_reply(Json{{"data", data}});
      }
      return not_found();
    }
    if (s == std::vector<std::string>{"mods", "search"}) return curseforge_search(query);
    if (s == std::vector<std::string>{"categories"}) {
      Json data = Json::array();
      // classId 0 or absent lists every class. Class entries (isClass true) come first, then the
      // CurseForge categories of the matching class in the order they were added.
      const std::uint64_t class_id = number_or(query, "classId", 0);
      for (ContentKind kind : {ContentKind::Mod, ContentKind::Modpack, ContentKind::Shader, ContentKind::ResourcePack,
                               ContentKind::DataPack})
        if (class_id == 0 || class_id == class_id_of(kind))
          data.push_back({{"id", class_id_of(kind)},
                          {"gameId", 432},
                          {"name", modrinth_type_word(kind)},
                          {"slug", modrinth_type_word(kind)},
                          {"isClass", true}});
      for (const auto &c : categories) {
        if (c.source != CatalogSource::CurseForge || (class_id != 0 && class_id != class_id_of(c.kind))) continue;
        Json entry{{"id", std::stoull(c.id)},        {"gameId", 432},   {"name", c.label}, {"slug", c.id},
                   {"classId", class_id_of(c.kind)}, {"isClass", false}};
        if (c.parent) entry["parentCategoryId"] = *c.parent;
        data.push_back(entry);
      }
      return json_reply(Json{{"data", data}});
    }
    if (s.size() >= 2 && s[0] == "mods") {
      const FakeProject *p = project(CatalogSource::CurseForge, s[1]);
      if (!p) return not_found();
      if (s.size() == 2) return json_reply(Json{{"data", curseforge_mod(*p)}});
      if (s.size() == 3 && s[2] == "description") return json_reply(Json{{"data", p->body}});
      if (s.size() == 3 && s[2] == "files") {
        // gameVersion must match one of a version's game versions exactly; an empty or absent
        // value disables the check.
        const std::string game = query.contains("gameVersion") ? query.at("gameVersion") : "";
        // modLoaderType goes through the same type-to-label path as search, e.g. 4 gives "fabric"
        // and then "Fabric", compared against each version's loaders after labelling.
        const std::string loader = curseforge_loader_label(loader_of_type(number_or(query, "modLoaderType", 0)));
        // The page always starts at index 0 and holds at most 50 files.
        const std::uint64_t page_size = std::min<std::uint64_t>(number_or(query, "pageSize", 50), 50);
        Json data = Json::array();
        std::uint64_t total = 0;
        for (const FakeVersion *v : versions_of(*p)) {
          if (!game.empty() && std::ranges::find(v->game_versions, game) == v->game_versions.end()) continue;
          if (!loader.empty() && std::ranges::none_of(v->loaders, [&](const std::string &l) {
                return curseforge_loader_label(l) == loader;
              }))
            continue;
          // total counts every matching file while data keeps only the first page_size; with 3
          // matches and pageSize=2 the reply has resultCount 2 and totalCount 3.
          if (total++ < page_size) data.push_back(curseforge_file(*v));
        }
        return json_reply(
            Json{{"data", data},
                 {"pagination",
                  {{"index", 0}, {"pageSize", page_size}, {"resultCount", data.size()}, {"totalCount", total}}}});
      }
    }
    return not_found();
  }

  // Filters CurseForge projects by class, text, game version, loader and category ids, sorts them
  // by sortField, and returns one page in the same pagination shape as the file list.
  FakeReply curseforge_search(const std::map<std::string, std::string> &query) const {
    const std::uint64_t class_id = number_or(query, "classId", 0);
    const std::string text = query.contains("searchFilter") ? query.at("searchFilter") : "";
    const std::string game = query.contains("gameVersion") ? query.at("gameVersion") : "";
    const std::string loader = curseforge_loader_label(loader_of_type(number_or(query, "modLoaderType", 0)));
    std::vector<std::uint64_t> category_ids;
    if (auto it = query.find("categoryIds"); it != query.end()) {
      try {
        // categoryIds must be a JSON array of numbers such as [412,421]; anything else is answered
        // with a bare 400.
        category_ids = Json::parse(it->second).get<std::vector<std::uint64_t>>();
      } catch (const Json::exception &) {
        return FakeReply::status_only(400);
      }
    }
    std::vector<const FakeProject *> found;
    for (const auto &p : projects) {
      if (p.source != CatalogSource::CurseForge || (class_id != 0 && class_id != class_id_of(p.kind))) continue;
      // Unlike the Modrinth search, the slug is not searched, only title and description.
      if (!text.empty() && !contains_folded(p.title, text) && !contains_folded(p.description, text)) continue;
      bool fits_game = game.empty(), fits_loader = loader.empty();
      // Game and loader fits are checked across all versions separately, so a project passes when
      // one version has the game version and a different version has the loader.
      for (const FakeVersion *v : versions_of(p)) {
        fits_game = fits_game || std::ranges::find(v->game_versions, game) != v->game_versions.end();
        fits_loader = fits_loader || std::ranges::any_of(v->loaders, [&](const auto &l) {
                        return curseforge_loader_label(l) == loader;
                      });
      }
      const bool fits_category = category_ids.empty() || std::ranges::any_of(p.categories, [&](const std::string &c) {
                                   // Each project category is parsed with std::stoull, so the
                                   // filter needs numeric category ids on every CurseForge
                                   // project.
                                   return std::ranges::find(category_ids, std::stoull(c)) != category_ids.end();
                                 });
      if (fits_game && fits_loader && fits_category) found.push_back(&p);
    }
    // The absent default 2 and any unlisted value fall to the default branch, keeping the order in
    // which projects were added.
    switch (number_or(query, "sortField", 2)) {
    case 6:
      std::ranges::stable_sort(found, std::greater{}, &FakeProject::downloads);
      break;
    case 12:
      std::ranges::stable_sort(found, std::greater{}, &FakeProject::follows);
      break;
    case 11:
      std::ranges::stable_sort(found, std::greater{}, &FakeProject::date_created);
      break;
    case 3:
      std::ranges::stable_sort(found, std::greater{}, &FakeProject::date_modified);
      break;
    default:
      break;
    }
    // index is an offset into the match list: index 50 with pageSize 50 over 60 matches returns
    // entries 50 to 59. pageSize is capped at 50.
    const std::uint64_t index = number_or(query, "index", 0),
                        page_size = std::min<std::uint64_t>(number_or(query, "pageSize", 50), 50);
    Json data = Json::array();
    for (std::uint64_t i = index; i < found.size() && i < index + page_size; ++i)
      data.push_back(curseforge_mod(*found[i]));
    return json_reply(Json{
        {"data", data},
        {"pagination",
         {{"index", index}, {"pageSize", page_size}, {"resultCount", data.size()}, {"totalCount", found.size()}}}});
  }
};

// Each handler captures the shared State by value, so the data stays alive for as long as the
// server keeps the handler, even after this catalogue is destroyed.
FakeCatalogue::FakeCatalogue(FakeServer &fake) : fake_(fake), state_(std::make_shared<State>()) {
  auto state = state_;
  fake_.on(modrinth_api_host, std::string(kModrinthPrefix) + "/*", [state](const RecordedRequest &request) {
    // The Modrinth API never receives a key; the fault is recorded before modrinth() takes the
    // lock, because fault() locks on its own.
    if (!request.header("x-api-key").empty()) state->fault("x-api-key sent to " + request.host);
    return state->modrinth(request);
  });
  // Everything else on the catalogue hosts (the built-in routes and on_curseforge's).
  on_curseforge("/*", [state](const RecordedRequest &request) {
    const std::string_view prefix = request.host == curseforge_proxy_host ? kProxyPrefix : kCurseForgePrefix;
    return state->curseforge(request, prefix);
  });
  // CDN hosts serve stored bodies looked up by host plus raw path, with a bare 404 for anything
  // not stored; a key sent here is also recorded as a fault.
  for (auto host : {modrinth_cdn_host, curseforge_cdn_host}) {
    fake_.on(host, "/*", [state](const RecordedRequest &request) {
      if (!request.header("x-api-key").empty()) state->fault("x-api-key sent to " + request.host);
      std::lock_guard guard(state->lock);
      auto it = state->files.find(request.host + request.raw_path);
      return it == state->files.end() ? FakeReply::status_only(404) : FakeReply::bytes(it->second);
    });
  }
}

FakeCatalogue::~FakeCatalogue() = default;

// Adds a route under the Modrinth prefix with the same key check as the built-in handler; the
// handler itself takes no lock on the catalogue.
void FakeCatalogue::on_modrinth(std::string path, FakeHandler handler) {
  auto state = state_;
  fake_.on(modrinth_api_host, std::string(kModrinthPrefix) + path,
           [state, handler = std::move(handler)](const RecordedRequest &request) {
             if (!request.header("x-api-key").empty()) state->fault("x-api-key sent to " + request.host);
             return handler(request);
           });
}

void FakeCatalogue::on_curseforge(std::string path, FakeHandler handler) {
  auto state = state_;
  // The handler is moved into one shared object so both host routes below call the same handler.
  auto shared = std::make_shared<FakeHandler>(std::move(handler));
  fake_.on(curseforge_api_host, std::string(kCurseForgePrefix) + path, [shared](const RecordedRequest &request) {
    // Requests to the direct host without the exact kApiKey get a bare 403, and the handler never
    // runs.
    if (request.header("x-api-key") != kApiKey) return FakeReply::status_only(403);
    return (*shared)(request);
  });
  fake_.on(curseforge_proxy_host, std::string(kProxyPrefix) + path, [state, shared](const RecordedRequest &request) {
    if (!request.header("x-api-key").empty()) state->fault("x-api-key sent to " + request.host);
    return (*shared)(request);
  });
}

// Stores a body for the CDN route under host plus path, so path must start with '/' to match
// request.host + raw_path. A second call with the same key replaces the body. The SHA-1 is
// computed before locking and returned for assertions.
std::string FakeCatalogue::serve_file(std::string_view host, std::string path, std::string body) {
  std::string sha1 = sha1_hex(body);
  std::lock_guard guard(state_->lock);
  state_->files[std::string(host) + path] = std::move(body);
  return sha1;
}

// Projects are appended in order; that order is the default order of search results, and a
// duplicate id is kept but never found, since lookups return the first match.
void FakeCatalogue::add_project(FakeProject project) {
  std::lock_guard guard(state_->lock);
  state_->projects.push_back(std::move(project));
}

// Completes a version and returns the finished copy: a default jar body if none was given, its
// SHA-1, its id and its CDN URL. The body is also stored so the CDN route serves it. The project
// must already be added, because the source, and with it the host and id scheme, comes from the
// project.
FakeVersion FakeCatalogue::add_version(FakeVersion version) {
  // The default body is a small zip whose fabric.mod.json carries the project id and version
  // number, so each generated jar differs by project and version.
  if (version.body.empty())
    version.body = build_zip(
        {{"fabric.mod.json", R"({"id":")" + version.project_id + R"(","version":")" + version.version_number + R"("})"},
         {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"}});
  // Always recomputed from the body, so any sha1 the caller set is overwritten.
  version.sha1 = sha1_hex(version.body);
  std::lock_guard guard(state_->lock);
  const CatalogSource source = state_->source_of(version);
  // The file name is percent-encoded into the URL path; since the CDN lookup key is built from the
  // same encoded path, a request for the URL as given finds the body.
  const std::string file_part = text::percent_encode(version.file_name);
  std::string host, path;
  if (source == CatalogSource::Modrinth) {
    // A caller-chosen Modrinth id is kept; otherwise the id comes from the number of stored
    // versions, e.g. with 3 stored it becomes "v1000003".
    if (version.id.empty()) version.id = "v" + std::to_string(state_->versions.size() + 1000000);
    host = modrinth_cdn_host;
    path = "/data/" + version.project_id + "/versions/" + version.id + "/" + file_part;
  } else {
    const std::uint64_t id = state_->next_file_id++;
    version.id = std::to_string(id);
    host = curseforge_cdn_host;
    path = "/files/" + std::to_string(id / 1000) + "/" + std::to_string(id % 1000) + "/" + file_part;
  }
  version.url = "https://" + host + path;
  state_->files[host + path] = version.body;
  state_->versions.push_back(version);
  return version;
}

// Categories are appended with the default "categories" header; id_or_name must be numeric for
// CurseForge entries, since the routes parse it.
void FakeCatalogue::add_category(CatalogSource source, ContentKind kind, std::string id_or_name, std::string label,
                                 std::optional<std::uint32_t> parent) {
  std::lock_guard guard(state_->lock);
  state_->categories.push_back({source, kind, std::move(id_or_name), std::move(label), parent});
}

// Returns a copy taken under the lock, so the caller can read it while handlers keep running.
std::vector<FakeProject> FakeCatalogue::projects() const {
  std::lock_guard guard(state_->lock);
  return state_->projects;
}

std::vector<FakeVersion> FakeCatalogue::versions() const {
  std::lock_guard guard(state_->lock);
  return state_->versions;
}

// Returns a copy of the first stored version with exactly this file name, or nullopt when none
// matches.
std::optional<FakeVersion> FakeCatalogue::version_by_file(std::string_view file_name) const {
  std::lock_guard guard(state_->lock);
  for (const auto &v : state_->versions)
    if (v.file_name == file_name) return v;
  return std::nullopt;
}

std::vector<std::string> FakeCatalogue::faults() const {
  std::lock_guard guard(state_->lock);
  return state_->faults;
}

// These three accessors render the same wire forms the routes send, under the lock; the argument
// need not be a stored entry, but the CurseForge forms still need numeric ids.
Json FakeCatalogue::modrinth_version_json(const FakeVersion &version) const {
  std::lock_guard guard(state_->lock);
  return state_->modrinth_version(version);
}

Json FakeCatalogue::curseforge_file_json(const FakeVersion &version) const {
  std::lock_guard guard(state_->lock);
  return state_->curseforge_file(version);
}

Json FakeCatalogue::curseforge_mod_json(const FakeProject &project) const {
  std::lock_guard guard(state_->lock);
  return state_->curseforge_mod(project);
}

// Seeds the catalogue with projects of every kind on both sources, their versions and their
// categories. Each project is added before its versions so that add_version finds its source.
void FakeCatalogue::add_defaults() {
  using enum ContentKind;
  constexpr auto MR = CatalogSource::Modrinth;
  constexpr auto CF = CatalogSource::CurseForge;
  const auto s = [](std::string_view v) { return std::string(v); };

  add_project({.source = MR,
               .kind = Mod,
               .id = s(kModrinthMod),
               .slug = "iron-chests",
               .title = "Iron Chests",
               .description = "Bigger chests of iron and gold",
               .downloads = 5000,
               .follows = 300,
               .categories = {"storage"},
               .date_modified = "2024-03-01T10:00:00Z",
               .body = "# Iron Chests\n\nMore room.",
               .gallery = {"https://cdn.modrinth.com/data/MRmod001/images/a.png"},
               .source_url = "https://example.org/iron-chests",
               .issues_url = "https://example.org/iron-chests/issues",
               .discord_url = "https://example.org/discord"});
  add_project({.source = MR,
               .kind = Mod,
               .id = s(kModrinthLib),
               .slug = "kelvane-lib",
               .title = "Kelvane Lib",
               .description = "Shared code",
               .downloads = 9000,
               .follows = 20,
               .categories = {"library"}});
  add_project({.source = MR,
               .kind = Modpack,
               .id = s(kModrinthModpack),
               .slug = "kelvane-pack",
               .title = "Kelvane Pack",
               .description = "A pack",
               .downloads = 700,
               .categories = {"adventure"}});
  add_project({.source = MR,
               .kind = Shader,
               .id = s(kModrinthShader),
               .slug = "soft-shadows",
               .title = "Soft Shadows",
               .description = "Gentle light",
               .downloads = 1200,
               .categories = {"realistic"}});
  add_project({.source = MR,
               .kind = ResourcePack,
               .id = s(kModrinthResourcePack),
               .slug = "crisp-textures",
               .title = "Crisp Textures",
               .description = "Sharp blocks",
               .downloads = 800,
               .categories = {"decoration"}});
  add_project({.source = MR,
               .kind = DataPack,
               .id = s(kModrinthDataPack),
               .slug = "more-trades",
               .title = "More Trades",
               .description = "Villagers trade more",
               .downloads = 300,
               .categories = {"economy"}});
  add_project({.source = MR,
               .kind = Mod,
               .id = s(kVulkanMod),
               .slug = "vulkanmod",
               .title = "VulkanMod",
               .description = "Vulkan renderer",
               .downloads = 100000,
               .categories = {"optimization"}});
  add_project({.source = MR,
               .kind = Mod,
               .id = s(kRealVersions),
               .slug = "lithium",
               .title = "Lithium",
               .description = "Game logic optimisations",
               .downloads = 40000000,
               .categories = {"optimization"}});

  // Version numbers here must differ per project only where tests tell them apart; the first
  // version depends on the library project through its id.
  add_version({.project_id = s(kModrinthMod),
               .version_number = "2.0.0",
               .game_versions = {"1.20.1"},
               .loaders = {"fabric"},
               .dependencies = {s(kModrinthLib)},
               .file_name = "iron-chests-2.0.0.jar",
               .date = "2024-03-01T10:00:00Z"});
  add_version({.project_id = s(kModrinthMod),
               .version_number = "2.0.0+forge",
               .game_versions = {"1.20.1"},
               .loaders = {"forge"},
               .file_name = "iron-chests-forge-2.0.0.jar",
               .date = "2024-03-01T10:00:00Z"});
  add_version({.project_id = s(kModrinthMod),
               .version_number = "1.9.0",
               .game_versions = {"1.19.4"},
               .loaders = {"fabric"},
               .dependencies = {s(kModrinthLib)},
               .file_name = "iron-chests-1.9.0.jar",
               .date = "2023-05-01T10:00:00Z"});
  add_version({.project_id = s(kModrinthLib),
               .version_number = "1.0",
               .game_versions = {"1.20.1", "1.19.4"},
               .loaders = {"fabric", "forge"},
               .file_name = "kelvane-lib-1.0.jar"});
  // The modpack body is built explicitly because the default jar would lack the
  // modrinth.index.json a pack needs.
  add_version({.project_id = s(kModrinthModpack),
               .version_number = "1.0",
               .game_versions = {"1.20.1"},
               .loaders = {"fabric"},
               .file_name = "kelvane-pack-1.0.mrpack",
               .body = build_zip(
                   {{"modrinth.index.json", R"({"formatVersion":1,"game":"minecraft","versionId":"1.0",)"
                                            R"("name":"Kelvane Pack","files":[],)"
                                            R"("dependencies":{"minecraft":"1.20.1","fabric-loader":"0.15.0"}})"}})});
  add_version({.project_id = s(kModrinthShader),
               .version_number = "1.0",
               .game_versions = {"1.20.1", "1.19.4"},
               .loaders = {"iris", "optifine"},
               .file_name = "soft-shadows-1.0.zip"});
  add_version({.project_id = s(kModrinthResourcePack),
               .version_number = "1.0",
               .game_versions = {"1.20.1"},
               .loaders = {"minecraft"},
               .file_name = "crisp-textures-1.0.zip"});
  add_version({.project_id = s(kModrinthDataPack),
               .version_number = "1.0+fabric",
               .game_versions = {"1.20.1"},
               .loaders = {"fabric"},
               .file_name = "more-trades-fabric-1.0.jar"});
  add_version({.project_id = s(kModrinthDataPack),
               .version_number = "1.0",
               .game_versions = {"1.20.1"},
               .loaders = {"datapack"},
               .file_name = "more-trades-1.0.zip"});
  add_version({.project_id = s(kVulkanMod),
               .version_number = "0.4.1",
               .game_versions = {"1.20.1"},
               .loaders = {"fabric"},
               .file_name = "VulkanMod_1.20.1-0.4.1.jar"});
  // A second build of the same version number for a game version no other project lists.
  add_version({.project_id = s(kVulkanMod),
               .version_number = "0.4.1",
               .game_versions = {"fake-1"},
               .loaders = {"fabric"},
               .file_name = "VulkanMod_fake-1-0.4.1.jar"});
  {
    std::lock_guard guard(state_->lock);
    // This project's version list is served from the fixture file instead of its (empty) generated
    // versions, so a missing fixture makes add_defaults throw.
    state_->raw_versions[s(kRealVersions)] = read_support_data("modrinth-project-versions.json");
  }

  for (const char *name : {"storage", "technology", "library", "game-mechanics", "optimization"})
    add_category(MR, Mod, name, name);
  add_category(MR, Modpack, "adventure", "adventure");
  add_category(MR, Shader, "realistic", "realistic");
  add_category(MR, ResourcePack, "decoration", "decoration");
  {
    std::lock_guard guard(state_->lock);
    // Pushed directly because add_category cannot set a header other than the default.
    state_->categories.push_back({MR, ResourcePack, "16x", "16x", std::nullopt, "resolutions"});
  }
  add_category(MR, DataPack, "economy", "economy");

  // CurseForge projects use numeric ids and numeric category ids, which the CurseForge routes
  // parse with std::stoull.
  add_project({.source = CF,
               .kind = Mod,
               .id = s(kCurseForgeMod),
               .slug = "iron-furnaces",
               .title = "Iron Furnaces",
               .description = "Faster furnaces",
               .downloads = 250000,
               .follows = 40,
               .categories = {"412"},
               .body = "<p>Hi&amp;bye</p><ul><li>One</li></ul>",
               .gallery = {"https://media.forgecdn.net/attachments/1/1/shot.png"},
               .source_url = "https://example.org/furnaces",
               .wiki_url = "https://example.org/furnaces/wiki"});
  add_project({.source = CF,
               .kind = Mod,
               .id = s(kCurseForgeLib),
               .slug = "cloth-lib",
               .title = "Cloth Lib",
               .description = "Config screens",
               .downloads = 900000,
               .categories = {"421"}});
  add_project({.source = CF,
               .kind = Modpack,
               .id = s(kCurseForgeModpack),
               .slug = "kelvane-quest",
               .title = "Kelvane Quest",
               .description = "Quests",
               .categories = {"4475"}});
  add_project({.source = CF,
               .kind = Shader,
               .id = s(kCurseForgeShader),
               .slug = "bright-shaders",
               .title = "Bright Shaders",
               .description = "Light",
               .categories = {"6553"}});
  add_project({.source = CF,
               .kind = ResourcePack,
               .id = s(kCurseForgeResourcePack),
               .slug = "clean-pack",
               .title = "Clean Pack",
               .description = "Clean look",
               .categories = {"393"}});
  add_project({.source = CF,
               .kind = DataPack,
               .id = s(kCurseForgeDataPack),
               .slug = "loot-plus",
               .title = "Loot Plus",
               .description = "More loot",
               .categories = {"6947"}});
  add_project({.source = CF,
               .kind = Mod,
               .id = s(kCurseForgeWebsiteOnly),
               .slug = "website-only",
               .title = "Website Only",
               .description = "Downloads only on the website",
               .categories = {"412"}});

  // On a fresh catalogue the CurseForge versions take consecutive file ids starting from
  // kFirstCurseForgeFileId, in the order added here.
  add_version({.project_id = s(kCurseForgeMod),
               .version_number = "Iron Furnaces 1.0 Fabric",
               .game_versions = {"1.20.1"},
               .loaders = {"fabric"},
               .dependencies = {s(kCurseForgeLib)},
               .file_name = "iron-furnaces-fabric-1.0.jar",
               .date = "2024-02-01T00:00:00Z"});
  add_version({.project_id = s(kCurseForgeMod),
               .version_number = "Iron Furnaces 1.0 Forge",
               .game_versions = {"1.20.1"},
               .loaders = {"forge"},
               .file_name = "iron-furnaces-forge-1.0.jar",
               .date = "2024-02-01T00:00:00Z"});
  add_version({.project_id = s(kCurseForgeMod),
               .version_number = "Iron Furnaces 0.9 beta",
               .game_versions = {"1.19.2"},
               .loaders = {"fabric"},
               .file_name = "iron-furnaces-fabric-0.9.jar",
               .version_type = "beta",
               .date = "2023-02-01T00:00:00Z"});
  add_version({.project_id = s(kCurseForgeLib),
               .version_number = "Cloth Lib 1.0",
               .game_versions = {"1.20.1"},
               .loaders = {"fabric", "forge"},
               .file_name = "cloth-lib-1.0.jar"});
  add_version({.project_id = s(kCurseForgeModpack),
               .version_number = "Kelvane Quest 1.0",
               .game_versions = {"1.20.1"},
               .loaders = {"forge"},
               .file_name = "kelvane-quest-1.0.zip"});
  // No loaders, so this file lists only its game version and is dropped whenever a loader filter
  // is set.
  add_version({.project_id = s(kCurseForgeShader),
               .version_number = "Bright 1.0",
               .game_versions = {"1.20.1"},
               .file_name = "bright-shaders-1.0.zip"});
  add_version({.project_id = s(kCurseForgeResourcePack),
               .version_number = "Clean 1.0",
               .game_versions = {"1.20.1"},
               .file_name = "clean-pack-1.0.zip"});
  add_version({.project_id = s(kCurseForgeDataPack),
               .version_number = "Loot Plus 1.0 Fabric",
               .game_versions = {"1.20.1"},
               .loaders = {"fabric"},
               .file_name = "loot-plus-fabric-1.0.zip"});
  add_version({.project_id = s(kCurseForgeDataPack),
               .version_number = "Loot Plus 1.0",
               .game_versions = {"1.20.1"},
               .file_name = "loot-plus-1.0.zip"});
  // downloadable false makes its file form report a null downloadUrl while the CDN still holds the
  // body.
  add_version({.project_id = s(kCurseForgeWebsiteOnly),
               .version_number = "Website Only 1.0",
               .game_versions = {"1.20.1"},
               .loaders = {"fabric"},
               .file_name = "website-only-1.0.jar",
               .downloadable = false});

  // Top-level categories take the class id of their kind as parent; the categories route then
  // reports that value as parentCategoryId.
  add_category(CF, Mod, "412", "Technology", class_id_of(Mod));
  add_category(CF, Mod, "420", "Storage", class_id_of(Mod));
  add_category(CF, Mod, "421", "API and Library", class_id_of(Mod));
  add_category(CF, Mod, "4000", "Energy", 412); // a subcategory of a subcategory
  add_category(CF, Modpack, "4475", "Adventure and RPG", class_id_of(Modpack));
  add_category(CF, Shader, "6553", "Realistic", class_id_of(Shader));
  add_category(CF, ResourcePack, "393", "16x", class_id_of(ResourcePack));
  add_category(CF, DataPack, "6947", "Adventure", class_id_of(DataPack));
}

} // namespace ke::test
