/*
 * Tests merge_version_json, which lays a child version document over the one it inherits from, and
 * load_version_json, which finds a version document by id on disk or through the manifest and
 * resolves its inheritsFrom chain into one merged document. Merging is checked on small JSON
 * literals and on stored fixtures. Loading runs in a temporary home and, in the VersionDocuments
 * fixture, against a fake mirror whose request log shows whether the network was used. The loading
 * tests also fix which ids, replies and hashes are refused and what is left on disk afterwards.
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

// Wraps the merge for tests that expect success: a failure is recorded with its message and a null
// Json is returned, so the following comparison fails instead of the test stopping on an empty
// result.
Json merged(const std::string &child, const std::string &parent) {
  auto result = merge_version_json(test::json(child), test::json(parent));
  if (!result) ADD_FAILURE() << result.error().to_string();
  return result.value_or(Json());
}

// Worked: libraries put the child's first, giving A then B, while jvm arguments put the parent's
// first, giving P then J. The parent's game arguments and downloads are kept, the child's id wins,
// inheritsFrom is dropped and jar becomes the parent's id.
TEST(MergeVersionJson, lays_a_loader_over_its_game) {
  const Json result = merged(R"({"id":"X","inheritsFrom":"1.20.1","libraries":["A"],"arguments":{"jvm":["J"]}})",
                             R"({"id":"1.20.1","libraries":["B"],"arguments":{"game":["G"],"jvm":["P"]},
                                 "downloads":{"client":{"url":"c"}}})");
  EXPECT_EQ(result, test::json(R"({"id":"X","libraries":["A","B"],"arguments":{"game":["G"],"jvm":["P","J"]},
                                   "downloads":{"client":{"url":"c"}},"jar":"1.20.1"})"));
}

TEST(MergeVersionJson, resolves_the_jar_only_for_a_child_without_its_own_client) {
  struct Case {
    std::string child;
    std::string parent;
    std::string expected;
  };
  // Each expected value is the whole merged document, so any key not shown in it, such as
  // inheritsFrom or the child's "other" arguments list, must be absent from the result.
  const Case cases[] = {
      // Own "downloads": the parent's "jar" stays only when the parent had one.
      {R"({"downloads":{}})", R"({"id":"p"})", R"({"id":"p","downloads":{}})"},
      {R"({"downloads":{}})", R"({"id":"p","jar":"q"})", R"({"id":"p","jar":"q","downloads":{}})"},
      // Own "jar" wins.
      {R"({"jar":"own"})", R"({"id":"p","jar":"q"})", R"({"id":"p","jar":"own"})"},
      // Neither: the parent's jar, else its id, else empty.
      {R"({})", R"({"id":"p","jar":"q"})", R"({"id":"p","jar":"q"})"},
      {R"({})", R"({"id":"p"})", R"({"id":"p","jar":"p"})"},
      {R"({})", R"({"id":5})", R"({"id":5,"jar":""})"},
      // Arguments: a parent without any gets the child's two lists only.
      {R"({"arguments":{"game":["g"],"jvm":["j"],"other":["o"]},"jar":"x"})", R"({})",
       R"({"arguments":{"game":["g"],"jvm":["j"]},"jar":"x"})"},
      {R"({"arguments":null,"jar":"x"})", R"({})", R"({"arguments":{},"jar":"x"})"},
      {R"({"arguments":"odd","jar":"x"})", R"({"arguments":{"game":["g"]}})",
       R"({"arguments":{"game":["g"]},"jar":"x"})"},
      // Libraries: the child's first, a missing list counts as empty.
      {R"({"libraries":["a"],"jar":"x"})", R"({})", R"({"libraries":["a"],"jar":"x"})"},
      {R"({"libraries":5,"jar":"x"})", R"({"libraries":["b"]})", R"({"libraries":["b"],"jar":"x"})"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(merged(c.child, c.parent), test::json(c.expected)) << c.child << " over " << c.parent;
}

TEST(MergeVersionJson, refuses_documents_it_cannot_merge) {
  struct Case {
    std::string child;
    std::string parent;
  };
  // Each pair is refused for its shape: a child that is an array, a parent that is a string, a
  // parent whose arguments are an array while the child brings arguments, and a parent jvm list
  // that is a plain string.
  const Case cases[] = {
      {R"([])", R"({})"},
      {R"({})", R"("x")"},
      {R"({"arguments":{"game":["g"]}})", R"({"arguments":[]})"},
      {R"({"arguments":{"jvm":["j"]}})", R"({"arguments":{"jvm":"-Xmx1G"}})"},
  };
  for (const auto &c : cases)
    EXPECT_FALSE(merge_version_json(test::json(c.child), test::json(c.parent))) << c.child << " over " << c.parent;
}

// The real pair is checked by counts and ends rather than as a whole. The library and jvm lists
// are plain concatenations with nothing dropped. The loader's first library leads, and its last
// jvm argument ends the list. The game's assetIndex and the loader's mainClass both survive.
TEST(MergeVersionJson, merges_a_real_fabric_document_over_its_game) {
  const Json game = test::fixture_json("1.20.1.json");
  const Json fabric = test::fixture_json("fabric-loader-0.14.21-1.20.1.json");
  auto result = merge_version_json(fabric, game);
  ASSERT_TRUE(result) << result.error().to_string();
  EXPECT_EQ((*result)["id"], fabric["id"]);
  EXPECT_EQ((*result)["mainClass"], "net.fabricmc.loader.impl.launch.knot.KnotClient");
  EXPECT_EQ((*result)["jar"], "1.20.1");
  EXPECT_FALSE(result->contains("inheritsFrom"));
  EXPECT_EQ((*result)["libraries"].size(), fabric["libraries"].size() + game["libraries"].size());
  EXPECT_EQ((*result)["libraries"][0], fabric["libraries"][0]);
  const Json &jvm = (*result)["arguments"]["jvm"];
  EXPECT_EQ(jvm.size(), game["arguments"]["jvm"].size() + fabric["arguments"]["jvm"].size());
  EXPECT_EQ(jvm.back(), fabric["arguments"]["jvm"].back());
  EXPECT_EQ((*result)["assetIndex"], game["assetIndex"]);
}

// Documents already on disk need no network and no manifest.
TEST(LoadVersionJson, reads_stored_documents_without_any_request) {
  test::TempHome home;
  const auto versions = home.path() / "versions";
  // Both documents go where the loader looks, versions/<id>/<id>.json under the home; with an
  // empty entry list the load has to succeed from these files alone.
  test::write_text(versions / "1.20.1" / "1.20.1.json", test::fixture_text("1.20.1.json"));
  const std::string fabric_id = "fabric-loader-0.14.21-1.20.1";
  test::write_text(versions / fabric_id / (fabric_id + ".json"), test::fixture_text(fabric_id + ".json"));
  const std::vector<VersionEntry> no_entries;
  auto document = load_version_json(fabric_id, &no_entries);
  ASSERT_TRUE(document) << document.error().to_string();
  EXPECT_EQ((*document)["jar"], "1.20.1");
  EXPECT_EQ((*document)["id"], fabric_id);
}

TEST(LoadVersionJson, refuses_ids_that_are_not_folder_names) {
  test::TempHome home;
  const std::vector<VersionEntry> entries = {{"../escape", "release", "https://piston-meta.mojang.com/x.json", ""}};
  // The bad id is listed in the entries too, so the refusal comes from the id check and not from
  // an unknown version. Parent references, slashes of either kind, the empty id and an absolute
  // path all get the same folder-name message.
  for (std::string id : {"../escape", "a/b", "..", ".", "", "a\\b", "/etc"}) {
    auto document = load_version_json(id, &entries);
    ASSERT_FALSE(document) << id;
    EXPECT_NE(document.error().to_string().find("not usable as a folder name"), std::string::npos)
        << document.error().to_string();
  }
  // versions/../escape would resolve to home/escape, so its absence shows no folder was made
  // outside the versions folder.
  EXPECT_FALSE(std::filesystem::exists(home.path() / "escape"));
}

TEST(LoadVersionJson, stops_an_inheritance_loop_and_a_parent_outside_the_folder) {
  test::TempHome home;
  const auto versions = home.path() / "versions";
  test::write_text(versions / "a" / "a.json", R"({"id":"a","inheritsFrom":"b"})");
  test::write_text(versions / "b" / "b.json", R"({"id":"b","inheritsFrom":"a"})");
  test::write_text(versions / "c" / "c.json", R"({"id":"c","inheritsFrom":"../../c"})");
  const std::vector<VersionEntry> no_entries;
  // a and b inherit from each other, so following a reaches a again and the error names a; c's
  // parent id climbs out of the versions folder and must be refused as well.
  auto loop = load_version_json("a", &no_entries);
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error().to_string(), "version a inherits from itself");
  EXPECT_FALSE(load_version_json("c", &no_entries));
}

// Fixture on a fake mirror: stored gives the on-disk path of a version document, and
// served_document gives the exact body the mirror serves for an id, found through that id's entry
// URL in the mirror's manifest.
class VersionDocuments : public test::OnFakeMirror {
protected:
  std::filesystem::path stored(std::string_view id) {
    const std::string name(id);
    return home.path() / "versions" / name / (name + ".json");
  }
  std::string served_document(std::string_view id) {
    auto manifest = parse_manifest(mirror.manifest_body());
    auto entry = std::ranges::find(manifest->versions, id, &VersionEntry::id);
    return mirror.body_at(entry->url);
  }
};

// Without an entry list the manifest is fetched on demand; the loader inherits from the release,
// so both documents are downloaded and each is stored byte for byte as served.
TEST_F(VersionDocuments, downloads_a_chain_through_the_manifest_fetched_on_demand) {
  auto document = load_version_json(test::FakeMirror::kLoader);
  ASSERT_TRUE(document) << document.error().to_string();
  EXPECT_EQ((*document)["mainClass"], test::FakeMirror::kLoaderMainClass);
  EXPECT_EQ((*document)["jar"], test::FakeMirror::kRelease);
  EXPECT_EQ(test::read_text(stored(test::FakeMirror::kLoader)), served_document(test::FakeMirror::kLoader));
  EXPECT_EQ(test::read_text(stored(test::FakeMirror::kRelease)), served_document(test::FakeMirror::kRelease));

  // Clearing the log and loading again with an empty entry list proves the second load reads only
  // the stored files and sends no request.
  fake.clear_log();
  const std::vector<VersionEntry> no_entries;
  EXPECT_TRUE(load_version_json(test::FakeMirror::kLoader, &no_entries));
  EXPECT_TRUE(fake.requests().empty());
}

// An id neither on disk nor in the fetched manifest yields an error that names it.
TEST_F(VersionDocuments, unknown_version_is_named) {
  auto document = load_version_json("9.9.9");
  ASSERT_FALSE(document);
  EXPECT_EQ(document.error().to_string(), "unknown version 9.9.9");
}

// A truncated stored file of a version the manifest knows is replaced by a fresh download instead
// of being reported.
TEST_F(VersionDocuments, a_damaged_stored_document_is_fetched_again) {
  test::write_text(stored(test::FakeMirror::kRelease), "{\"id\": \"kelvane-1.0\", ");
  auto document = load_version_json(test::FakeMirror::kRelease);
  ASSERT_TRUE(document) << document.error().to_string();
  EXPECT_EQ(test::read_text(stored(test::FakeMirror::kRelease)), served_document(test::FakeMirror::kRelease));
}

// Without a manifest entry there is nothing to fetch, so the parse error is returned and the
// damaged file is left exactly as it was.
TEST_F(VersionDocuments, a_damaged_document_the_manifest_does_not_know_stays_an_error) {
  test::write_text(stored("my-loader"), "{");
  auto document = load_version_json("my-loader");
  ASSERT_FALSE(document);
  EXPECT_TRUE(document.error().to_string().starts_with("stored version document ")) << document.error().to_string();
  EXPECT_EQ(test::read_text(stored("my-loader")), "{");
}

// The reply is served but is not JSON, so loading fails; the version folder must exist, since
// is_empty throws on a missing path, yet hold no file at all.
TEST_F(VersionDocuments, a_reply_that_does_not_parse_is_never_stored) {
  fake.file(game_hosts::kMetaHost, "/v1/packages/broken.json", "<html>busy</html>");
  const std::vector<VersionEntry> entries = {
      {"broken", "release", test::FakeServer::url(game_hosts::kMetaHost, "/v1/packages/broken.json"), ""}};
  EXPECT_FALSE(load_version_json("broken", &entries));
  EXPECT_FALSE(std::filesystem::exists(stored("broken")));
  EXPECT_TRUE(std::filesystem::is_empty(stored("broken").parent_path()));
}

// The entry points at the real release document but lists a hash that differs from it, so the
// download is refused with a hash-mismatch error and nothing is stored.
TEST_F(VersionDocuments, a_document_with_the_wrong_hash_is_refused) {
  const std::vector<VersionEntry> entries = {{std::string(test::FakeMirror::kRelease), "release",
                                              parse_manifest(mirror.manifest_body())->versions[0].url,
                                              std::string(40, '0')}};
  auto document = load_version_json(test::FakeMirror::kRelease, &entries);
  ASSERT_FALSE(document);
  EXPECT_TRUE(document.error().to_string().starts_with("hash mismatch for ")) << document.error().to_string();
  EXPECT_FALSE(std::filesystem::exists(stored(test::FakeMirror::kRelease)));
}

} // namespace
} // namespace ke
