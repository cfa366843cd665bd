/*
 * Tests identify_mods, which matches jar hashes to catalogue projects by sending SHA-1s to
 * Modrinth and fingerprints to CurseForge. Every test runs against a FakeServer that records each
 * request. ScopedFakeRouting sends the code's requests to that server, and FakeCatalogue answers
 * hash lookups from the projects and versions added to it. The fixture's helpers pull the JSON
 * bodies of recorded lookups back out, so tests can check batch sizes, hash order, and which
 * service received which hashes.
 */
#include <gtest/gtest.h>

#include "autofix/identify.hpp"
#include "autofix/jars.hpp"
#include "core/hash.hpp"
#include "core/json.hpp"
#include "net/endpoints.hpp"
#include "support/catalogue_lookups.hpp"
#include "support/fake_catalogue.hpp"
#include "support/fake_server.hpp"

namespace ke {
namespace {

using test::FakeCatalogue;
using test::FakeReply;
using test::RecordedRequest;

class IdentifyMods : public ::testing::Test {
protected:
  // Adds two known projects, one per catalogue source. A version added under MRsodium is expected
  // back as a Modrinth hit, and one under 394468 as a CurseForge hit.
  IdentifyMods() {
    catalogue.add_project({.source = CatalogSource::Modrinth, .id = "MRsodium", .slug = "sodium"});
    catalogue.add_project({.source = CatalogSource::CurseForge, .id = "394468", .slug = "jei"});
  }

  // Builds the JarHash that identify_mods sees for a catalogue file: its SHA-1 for Modrinth, the
  // CurseForge fingerprint computed from the served body, and Fabric as the loader.
  JarHash jar_of(const test::FakeVersion &version) const {
    return {version.file_name, version.sha1, curseforge_fingerprint(version.body), Loader::Fabric};
  }

  // Unknown jars with made-up hashes.
  static std::vector<JarHash> unknown_jars(std::size_t count) {
    // Fingerprints count up from 1000000 and SHA-1s hash distinct strings, so the count jars all
    // differ from one another.
    std::vector<JarHash> jars;
    for (std::size_t i = 0; i < count; ++i)
      jars.push_back({"unknown" + std::to_string(i) + ".jar", sha1_hex("unknown" + std::to_string(i)),
                      static_cast<std::uint32_t>(1000000 + i), std::nullopt});
    return jars;
  }

  // Bodies come back in recorded order. A body that does not parse becomes an empty Json instead
  // of being dropped, so the result still has one entry per matching request.
  std::vector<Json> bodies(std::string_view host, std::string_view path) const {
    std::vector<Json> out;
    for (const RecordedRequest &r : fake.requests())
      if (r.host == host && r.path == path) out.push_back(parse_json(r.body).value_or(Json()));
    return out;
  }

  std::vector<Json> modrinth_bodies() const { return bodies(endpoints::modrinth_api_host, "/v2/version_files"); }
  // CurseForge lookups can go to the API host or to the proxy host, each under its own path. Both
  // are collected, API bodies first, so a test sees every fingerprint batch whichever route was
  // used.
  std::vector<Json> curseforge_bodies() const {
    auto api = bodies(endpoints::curseforge_api_host, "/v1/fingerprints/432");
    auto proxy = bodies(endpoints::curseforge_proxy_host, "/v1/cf/fingerprints/432");
    api.insert(api.end(), proxy.begin(), proxy.end());
    return api;
  }

  // Members are built in this order: the server first, then the routing that points at it, then
  // the catalogue that registers its handlers on it. They are destroyed in reverse.
  test::FakeServer fake;
  test::ScopedFakeRouting routed{fake};
  FakeCatalogue catalogue{fake};
};

// 999 unknown jars, plus sodium inserted at index 10 and jei appended last, make 1001. Modrinth
// gets all 1001 SHA-1s in batches of 500, 500 and 1, with sodium at index 10 of the first batch
// and jei alone in the third. sodium is a Modrinth hit, so only the remaining 1000 go to
// CurseForge, in two batches of 500 with jei's fingerprint last.
TEST_F(IdentifyMods, a_thousand_and_one_jars_go_in_batches_and_modrinth_hits_skip_curseforge) {
  test::serve_hash_lookups(catalogue, curseforge_fingerprint);
  auto sodium = catalogue.add_version(
      {.project_id = "MRsodium", .game_versions = {"1.20.1"}, .loaders = {"fabric"}, .file_name = "sodium.jar"});
  auto jei = catalogue.add_version(
      {.project_id = "394468", .game_versions = {"1.20.1"}, .loaders = {"fabric"}, .file_name = "jei.jar"});
  std::vector<JarHash> jars = unknown_jars(999);
  jars.insert(jars.begin() + 10, jar_of(sodium));
  jars.push_back(jar_of(jei));

  auto found = identify_mods(jars, FakeCatalogue::kApiKey);

  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found.at("sodium.jar").source, CatalogSource::Modrinth);
  EXPECT_EQ(found.at("sodium.jar").project_id, "MRsodium");
  EXPECT_EQ(found.at("jei.jar").source, CatalogSource::CurseForge);
  EXPECT_EQ(found.at("jei.jar").project_id, "394468");

  auto modrinth = modrinth_bodies();
  ASSERT_EQ(modrinth.size(), 3u);
  EXPECT_EQ(modrinth[0]["hashes"].size(), 500u);
  EXPECT_EQ(modrinth[1]["hashes"].size(), 500u);
  EXPECT_EQ(modrinth[2]["hashes"].size(), 1u);
  EXPECT_EQ(modrinth[0]["algorithm"], "sha1");
  EXPECT_EQ(modrinth[0]["hashes"][10], sodium.sha1);
  EXPECT_EQ(modrinth[2]["hashes"][0], jei.sha1);

  auto curseforge = curseforge_bodies();
  ASSERT_EQ(curseforge.size(), 2u);
  EXPECT_EQ(curseforge[0]["fingerprints"].size(), 500u);
  EXPECT_EQ(curseforge[1]["fingerprints"].size(), 500u);
  for (const Json &body : curseforge)
    for (const Json &print : body["fingerprints"])
      EXPECT_NE(print.get<std::uint32_t>(), curseforge_fingerprint(sodium.body)) << "a Modrinth hit went on";
  EXPECT_EQ(curseforge[1]["fingerprints"].back(), curseforge_fingerprint(jei.body));
}

// An empty jar list must cause no request at all. A key made only of spaces counts as no key, so
// the CurseForge lookup takes the proxy path and never reaches the API host.
TEST_F(IdentifyMods, without_a_key_curseforge_goes_through_the_proxy_and_no_jars_send_nothing) {
  test::serve_hash_lookups(catalogue, curseforge_fingerprint);
  auto jei = catalogue.add_version({.project_id = "394468", .game_versions = {"1.20.1"}, .file_name = "jei.jar"});
  EXPECT_TRUE(identify_mods({}, "").empty());
  EXPECT_TRUE(fake.requests().empty());

  auto found = identify_mods({jar_of(jei)}, "  ");
  EXPECT_EQ(found.size(), 1u);
  EXPECT_EQ(fake.count(endpoints::curseforge_proxy_host, "/v1/cf/fingerprints/432"), 1u);
  EXPECT_EQ(fake.count(endpoints::curseforge_api_host, "/v1/fingerprints/432"), 0u);
  EXPECT_TRUE(catalogue.faults().empty());
}

// A 500 status, a body that is not JSON, and JSON of the wrong shape must each count as no
// Modrinth hits rather than as a failure. In every case jei is still identified through
// CurseForge.
TEST_F(IdentifyMods, failed_modrinth_batches_still_go_to_curseforge) {
  test::serve_hash_lookups(catalogue, curseforge_fingerprint);
  auto jei = catalogue.add_version({.project_id = "394468", .game_versions = {"1.20.1"}, .file_name = "jei.jar"});
  for (FakeReply reply : {FakeReply::status_only(500), FakeReply::json("not json"), FakeReply::json("[1,2]")}) {
    catalogue.on_modrinth("/version_files", [reply](const RecordedRequest &) { return reply; });
    auto found = identify_mods({jar_of(jei)}, FakeCatalogue::kApiKey);
    EXPECT_EQ(found.size(), 1u) << reply.body;
  }
}

// first and twin share both hashes, and other matches nothing. Modrinth answers with an empty
// object, so all three jars go to CurseForge. The cases pin down how a reply is read. A match goes
// only to the first jar with that fingerprint. A missing or negative id still identifies the jar,
// but with project id 0. A reply with no data, an unknown or non-numeric fingerprint, a 500
// status, or a non-JSON body identifies nothing.
TEST_F(IdentifyMods, curseforge_replies_are_read_match_by_match) {
  const JarHash first{"first.jar", sha1_hex("a"), 111, std::nullopt};
  const JarHash twin{"twin.jar", sha1_hex("a"), 111, std::nullopt};
  const JarHash other{"other.jar", sha1_hex("b"), 222, std::nullopt};
  catalogue.on_modrinth("/version_files", [](const RecordedRequest &) { return FakeReply::json("{}"); });
  struct Case {
    const char *name;
    std::string reply;
    int status;
    std::map<std::string, std::string> expected; // file name -> project id
  };
  const std::string file111 =
      R"({"fileName":"x.jar","fileFingerprint":111,"downloadUrl":"https://edge.forgecdn.net/x.jar"})";
  const Case cases[] = {
      {"identical jars: the first gets the match",
       R"({"data":{"exactMatches":[{"id":77,"file":)" + file111 + "}]}}",
       200,
       {{"first.jar", "77"}}},
      {"missing id", R"({"data":{"exactMatches":[{"file":)" + file111 + "}]}}", 200, {{"first.jar", "0"}}},
      {"negative id", R"({"data":{"exactMatches":[{"id":-5,"file":)" + file111 + "}]}}", 200, {{"first.jar", "0"}}},
      {"no data", R"({"exactMatches":[{"id":77,"file":)" + file111 + "}]}", 200, {}},
      {"unknown fingerprint", R"({"data":{"exactMatches":[{"id":1,"file":{"fileFingerprint":999}}]}})", 200, {}},
      {"fingerprint not a number", R"({"data":{"exactMatches":[{"id":1,"file":{"fileFingerprint":"111"}}]}})", 200, {}},
      {"server error", R"({"data":{"exactMatches":[{"id":77,"file":)" + file111 + "}]}}", 500, {}},
      {"not json", "<html>", 200, {}},
  };
  for (const Case &c : cases) {
    // The handler holds a reference to c, which stays valid because cases outlives the loop.
    catalogue.on_curseforge("/fingerprints/432",
                            [&c](const RecordedRequest &) { return FakeReply::json(c.reply, c.status); });
    auto found = identify_mods({first, twin, other}, FakeCatalogue::kApiKey);
    std::map<std::string, std::string> got;
    for (const auto &[name, version] : found) got[name] = version.project_id;
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

} // namespace
} // namespace ke
