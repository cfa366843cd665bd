/*
 * Serves both catalogues' hash look-ups on the fake catalogue from its own versions. Each handler
 * checks the request shape, then scans the versions whose project belongs to that catalogue and
 * answers in the catalogue's reply layout. The lambdas hold the catalogue by reference, so it must
 * outlive any request the handlers can receive.
 */
#include "support/catalogue_lookups.hpp"

#include "core/json.hpp"

namespace ke::test {
namespace {

// Finds the project with the version's project_id. A version with no matching project counts as
// Modrinth's.
CatalogSource source_of(const FakeCatalogue &catalogue, const FakeVersion &version) {
  for (const FakeProject &project : catalogue.projects())
    if (project.id == version.project_id) return project.source;
  return CatalogSource::Modrinth;
}

} // namespace

void serve_hash_lookups(FakeCatalogue &catalogue, FingerprintOf fingerprint) {
  catalogue.on_modrinth("/version_files", [&catalogue](const RecordedRequest &request) {
    // A body that is not JSON, or that lacks the sha1 algorithm or a hashes array, gets 400.
    Result<Json> body = parse_json(request.body);
    if (request.method != "POST" || !body || !body->is_object() || body->value("algorithm", "") != "sha1" ||
        !body->contains("hashes") || !(*body)["hashes"].is_array())
      return FakeReply::json(R"({"error":"invalid_input"})", 400);
    Json reply = Json::object();
    for (const Json &hash : (*body)["hashes"]) {
      // Entries that are not strings are skipped, so the rest of the request is still answered.
      if (!hash.is_string()) continue;
      for (const FakeVersion &version : catalogue.versions()) {
        // The first matching Modrinth version wins. Because the reply is keyed by hash, a repeated
        // hash yields one entry, and unknown hashes are simply absent.
        if (version.sha1 != hash.get<std::string>() || source_of(catalogue, version) != CatalogSource::Modrinth)
          continue;
        reply[version.sha1] = catalogue.modrinth_version_json(version);
        break;
      }
    }
    return FakeReply::json(to_compact(reply));
  });
  catalogue.on_curseforge("/fingerprints/432", [&catalogue, fingerprint](const RecordedRequest &request) {
    Result<Json> body = parse_json(request.body);
    if (request.method != "POST" || !body || !body->is_object() || !body->contains("fingerprints") ||
        !(*body)["fingerprints"].is_array())
      return FakeReply::json(R"({"error":"bad request"})", 400);
    Json matches = Json::array();
    Json found = Json::array();
    Json unmatched = Json::array();
    for (const Json &wanted : (*body)["fingerprints"]) {
      // Entries that are not unsigned integers land in neither exactMatches nor
      // unmatchedFingerprints. They still appear in installedFingerprints, which echoes the whole
      // array.
      if (!wanted.is_number_unsigned()) continue;
      bool known = false;
      for (const FakeVersion &version : catalogue.versions()) {
        if (source_of(catalogue, version) != CatalogSource::CurseForge) continue;
        // Fingerprints are recomputed from each version's body on every request, so a body changed
        // between requests is seen.
        const std::uint32_t print = fingerprint(version.body);
        if (print != wanted.get<std::uint64_t>()) continue;
        Json file = catalogue.curseforge_file_json(version);
        file["fileFingerprint"] = print;
        // The project id must be numeric text; std::stoull throws otherwise.
        matches.push_back(
            {{"id", std::stoull(version.project_id)}, {"file", file}, {"latestFiles", Json::array({file})}});
        found.push_back(print);
        known = true;
        break;
      }
      if (!known) unmatched.push_back(wanted);
    }
    // partialMatches is always empty, so every wanted fingerprint is either an exact match or
    // unmatched.
    Json data = {{"isCacheBuilt", true},
                 {"exactMatches", matches},
                 {"exactFingerprints", found},
                 {"partialMatches", Json::array()},
                 {"partialMatchFingerprints", Json::object()},
                 {"installedFingerprints", (*body)["fingerprints"]},
                 {"unmatchedFingerprints", unmatched}};
    return FakeReply::json(to_compact(Json{{"data", data}}));
  });
}

} // namespace ke::test
