/*
 * Tests reading the version manifest and the service that fetches it. parse_manifest is checked on
 * the real document and on small texts that pin its exact error messages. The service tests run on
 * the fake mirror. They check that a good reply is stored in the data folder, that a failed or
 * unreadable reply leaves the stored copy in place as a fallback, and what
 * run_version_manifest_steps posts in each case.
 */
#include <gtest/gtest.h>

#include "config/paths.hpp"
#include "fixtures.hpp"
#include "game/versions/hosts.hpp"
#include "game/versions/versions.hpp"
#include "support/fake_mirror.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"

namespace ke {
namespace {

// Entries keep document order, so the first entry is the document's first. An id with spaces keeps
// its percent-encoded URL and a 40-character sha1.
TEST(ParseManifest, reads_the_real_manifest_in_document_order) {
  auto manifest = parse_manifest(test::fixture_text("version_manifest_v2.json"));
  ASSERT_TRUE(manifest) << manifest.error().to_string();
  ASSERT_EQ(manifest->versions.size(), 726u);
  EXPECT_EQ(manifest->versions.front().id, "23w51b");
  EXPECT_EQ(manifest->versions.front().type, "snapshot");
  auto spaced = std::ranges::find(manifest->versions, "1.14.2 Pre-Release 4", &VersionEntry::id);
  ASSERT_NE(spaced, manifest->versions.end());
  EXPECT_NE(spaced->url.find("%20"), std::string::npos);
  EXPECT_EQ(spaced->sha1.size(), 40u);
}

// Accepted: a missing sha1, an entry written as an array in field order, a top-level array
// standing for the manifest's fields, unknown extra fields, and a repeated field that is never
// read. Rejected: read fields that are missing or repeated, and wrong types, each with its exact
// message.
TEST(ParseManifest, is_strict_about_the_fields_it_reads) {
  struct Case {
    std::string text;
    std::string error; // empty: reads
  };
  const Case cases[] = {
      {R"({"versions":[{"id":"a","type":"release","url":"u","sha1":"s"}]})", ""},
      {R"({"versions":[{"id":"a","type":"release","url":"u"}]})", ""},
      {R"({"versions":[["a","release","u","s"]]})", ""},
      {R"([[{"id":"a","type":"release","url":"u","extra":1}]])", ""},
      {R"({"latest":{},"latest":{},"versions":[]})", ""},
      {R"({"versions":[{"type":"release","url":"u"}]})", "missing field `id`"},
      {R"({"versions":[{"id":"a","url":"u"}]})", "missing field `type`"},
      {R"({"versions":[{"id":"a","type":"release"}]})", "missing field `url`"},
      {R"({"versions":[{"id":"a","id":"b","type":"release","url":"u"}]})", "duplicate field `id`"},
      {R"({"versions":[],"versions":[]})", "duplicate field `versions`"},
      {R"({"latest":{}})", "missing field `versions`"},
      {R"({"versions":[7]})", "invalid type: a number, expected struct VersionEntry"},
      {R"("manifest")", "invalid type: a string, expected struct Manifest"},
      {R"({"versions":[{"id":1,"type":"release","url":"u"}]})", "invalid type: a number, expected a string"},
  };
  for (const auto &c : cases) {
    auto manifest = parse_manifest(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(manifest) << c.text << ": " << manifest.error().to_string();
    } else {
      ASSERT_FALSE(manifest) << c.text;
      EXPECT_EQ(manifest.error().to_string(), c.error) << c.text;
    }
  }
  auto without_sha1 = parse_manifest(R"({"versions":[{"id":"a","type":"release","url":"u"}]})");
  // A missing sha1 becomes the empty string.
  EXPECT_EQ(without_sha1->versions[0].sha1, "");
}

class ManifestService : public test::OnFakeMirror {
protected:
  std::filesystem::path stored = home.path() / "version_manifest_v2.json";

  // Scripts the manifest path to answer 503 with no body.
  void go_offline() {
    fake.script(game_hosts::kMetaHost, std::string(game_hosts::kManifestPath), {test::FakeReply::status_only(503)});
  }
};

// The reply is written byte for byte to version_manifest_v2.json in the home. Once the host
// answers 503, that stored copy is parsed and returned instead.
TEST_F(ManifestService, fetch_stores_the_reply_and_falls_back_to_it_offline) {
  auto fresh = fetch_version_manifest();
  ASSERT_TRUE(fresh) << fresh.error().to_string();
  EXPECT_EQ(fresh->versions.size(), 3u);
  EXPECT_EQ(test::read_text(stored), mirror.manifest_body());

  go_offline();
  auto fallback = fetch_version_manifest();
  ASSERT_TRUE(fallback) << fallback.error().to_string();
  EXPECT_EQ(fallback->versions.size(), 3u);
  EXPECT_EQ(fallback->versions[0].id, test::FakeMirror::kRelease);
}

// With nothing stored, the HTTP error is passed through with its method, URL and status text.
TEST_F(ManifestService, offline_without_a_stored_copy_gives_the_get_error) {
  go_offline();
  auto manifest = fetch_version_manifest();
  ASSERT_FALSE(manifest);
  EXPECT_EQ(manifest.error().to_string(), "GET " + game_hosts::manifest_url() + " -> 503 Service Unavailable");
}

// An HTML reply fails to parse, so the fetch fails, yet the stored file stays untouched and still
// loads.
TEST_F(ManifestService, a_bad_reply_never_replaces_the_stored_copy) {
  ASSERT_TRUE(fetch_version_manifest());
  fake.script(game_hosts::kMetaHost, std::string(game_hosts::kManifestPath), {test::FakeReply::bytes("<html>")});
  EXPECT_FALSE(fetch_version_manifest());
  EXPECT_EQ(test::read_text(stored), mirror.manifest_body());
  EXPECT_TRUE(load_cached_manifest());
}

// Collects what the job posts: the size of each list and the text of each failure.
struct Posted {
  std::vector<std::size_t> lists;
  std::vector<std::string> failures;
  ManifestJobReport report() {
    return {[this](std::vector<VersionEntry> versions) { lists.push_back(versions.size()); },
            [this](const Error &error) { failures.push_back(error.to_string()); }};
  }
};

// On the first run nothing is stored, so only the fresh list is posted. On the second run the
// stored list is posted first and then the fresh one, giving 3, 3, 3 across both runs.
TEST_F(ManifestService, job_posts_the_stored_list_then_the_fresh_one) {
  Posted posted;
  run_version_manifest_steps(posted.report());
  EXPECT_EQ(posted.lists, std::vector<std::size_t>{3}); // nothing stored yet
  run_version_manifest_steps(posted.report());
  EXPECT_EQ(posted.lists, (std::vector<std::size_t>{3, 3, 3}));
  EXPECT_TRUE(posted.failures.empty());
}

// Offline, the stored list is posted first, and the failed fetch falls back to it and posts it
// again instead of posting a failure.
TEST_F(ManifestService, offline_job_posts_the_stored_list_twice_and_no_failure) {
  ASSERT_TRUE(fetch_version_manifest());
  go_offline();
  Posted posted;
  run_version_manifest_steps(posted.report());
  EXPECT_EQ(posted.lists, (std::vector<std::size_t>{3, 3}));
  EXPECT_TRUE(posted.failures.empty());
}

// With nothing stored and nothing fetched, no list is posted and exactly one failure carries the
// GET error.
TEST_F(ManifestService, offline_job_without_a_stored_copy_posts_one_failure) {
  go_offline();
  Posted posted;
  run_version_manifest_steps(posted.report());
  EXPECT_TRUE(posted.lists.empty());
  ASSERT_EQ(posted.failures.size(), 1u);
  EXPECT_TRUE(posted.failures[0].starts_with("GET https://")) << posted.failures[0];
}

} // namespace
} // namespace ke
