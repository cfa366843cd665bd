/*
 * Identifies mod jars against two catalogues in batches of at most kIdentifyBatch. Every jar is
 * first looked up on Modrinth by SHA-1, and only the jars still unidentified are then sent to
 * CurseForge by fingerprint. Results collect in one map keyed by jar file name; a failed request
 * or an unusable reply just leaves its batch out.
 */
#include "autofix/identify.hpp"

#include <algorithm>
#include <span>

#include "game/versions/document.hpp"
#include "mods/readers.hpp"
#include "mods/requests.hpp"
#include "net/endpoints.hpp"
#include "net/net.hpp"

namespace ke {
namespace {

using Identified = std::unordered_map<std::string, ModVersion>;

// POST /version_files: a reply object keyed by the hashes that Modrinth knows.
void identify_on_modrinth(std::span<const JarHash> batch, Identified &found) {
  Json hashes = Json::array();
  for (const JarHash &jar : batch) hashes.push_back(jar.sha1);
  HttpRequest request{.method = "POST",
                      .url = std::string(endpoints::modrinth_api_base) + "/version_files",
                      .headers = {{"Content-Type", "application/json"}},
                      .body = to_compact(Json{{"hashes", std::move(hashes)}, {"algorithm", "sha1"}}),
                      .repeatable = true};
  Result<HttpResponse> response = http_client().send(request);
  // A failed send, an error status or a non-object reply drops the whole batch without error;
  // those jars can still be found on CurseForge.
  if (!response || !response->ok()) return;
  Result<Json> reply = parse_json(response->body);
  if (!reply || !reply->is_object()) return;
  for (const JarHash &jar : batch) {
    auto entry = reply->find(jar.sha1);
    // A hash missing from the reply, or whose entry does not parse as a version, stays
    // unidentified.
    if (entry == reply->end()) continue;
    if (std::optional<ModVersion> version = parse_modrinth_version(*entry))
      found.insert_or_assign(jar.file_name, std::move(*version));
  }
}

// POST /fingerprints/432: exact matches name the fingerprint of the file they found.
void identify_on_curseforge(std::span<const JarHash *const> batch, std::string_view key, Identified &found) {
  Json fingerprints = Json::array();
  for (const JarHash *jar : batch) fingerprints.push_back(jar->fingerprint);
  const std::string url =
      std::string(endpoints::curseforge_api_base) + "/fingerprints/" + std::to_string(kCurseForgeGameId);
  Result<Json> reply = curseforge_post(url, Json{{"fingerprints", std::move(fingerprints)}}, key);
  if (!reply) return;
  const Json *matches = document::find_at(*reply, {"data", "exactMatches"});
  if (!matches || !matches->is_array()) return;
  for (const Json &match : *matches) {
    const Json *file = document::find_at(match, {"file"});
    std::optional<std::uint64_t> fingerprint = file ? json_uint(*file, "fileFingerprint") : std::nullopt;
    if (!fingerprint) continue;
    auto jar = std::ranges::find_if(
        batch, [&](const JarHash *j) { return j->fingerprint == static_cast<std::uint32_t>(*fingerprint); });
    if (jar == batch.end()) continue;
    std::optional<std::uint64_t> id = json_uint(match, "id");
    // A match without an id is recorded under the file id "0".
    found.insert_or_assign((*jar)->file_name, parse_curseforge_file(id ? std::to_string(*id) : "0", *file));
  }
}

} // namespace

Identified identify_mods(const std::vector<JarHash> &jars, std::string_view curseforge_key) {
  Identified found;
  const std::span<const JarHash> all(jars);
  // Batches of up to 500: 1200 jars go as 500, 500 and 200.
  for (std::size_t start = 0; start < all.size(); start += kIdentifyBatch)
    identify_on_modrinth(all.subspan(start, std::min(kIdentifyBatch, all.size() - start)), found);

  // Pointers into jars avoid copying, so jars must outlive rest and the CurseForge batches.
  std::vector<const JarHash *> rest;
  for (const JarHash &jar : jars)
    if (!found.contains(jar.file_name)) rest.push_back(&jar);
  const std::span<const JarHash *const> remaining(rest);
  for (std::size_t start = 0; start < remaining.size(); start += kIdentifyBatch)
    identify_on_curseforge(remaining.subspan(start, std::min(kIdentifyBatch, remaining.size() - start)), curseforge_key,
                           found);
  return found;
}

} // namespace ke
