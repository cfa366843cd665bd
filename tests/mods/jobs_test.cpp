/*
 * Drives the catalogue jobs (search, categories, project page, version list) against a fake server
 * stocked by FakeCatalogue and reads what each one posts on a channel. The JobsTest fixture owns
 * the temporary data folder, the fake server with its routing, and the receiving end of the job
 * link. Each test calls a job, then drains the receiver with posted() or only<M>(). The
 * version-list cases also read the fake server's request log to check the filter query that was
 * sent.
 */
#include <gtest/gtest.h>

#include "config/paths.hpp"
#include "mods/jobs.hpp"
#include "net/endpoints.hpp"
#include "support/fake_catalogue.hpp"

namespace ke::test {
namespace {

using Strings = std::vector<std::string>;

// A fresh data folder, the stocked fake catalogue and a job link whose messages
// the test reads.
struct JobsTest : ::testing::Test {
  TempHome home;
  FakeServer fake;
  // Members initialise in declaration order, and routed and catalogue are both built from fake, so
  // fake must stay declared above them.
  ScopedFakeRouting routed{fake};
  FakeCatalogue catalogue{fake};
  Receiver<AppMsg> rx;
  JobLink link;

  JobsTest() {
    catalogue.add_defaults();
    // Each fixture gets its own channel: the sending end goes into link and the test keeps the
    // receiver.
    auto [tx, receiver] = make_channel<AppMsg>();
    rx = std::move(receiver);
    link = JobLink{tx, nullptr};
  }
  // Runs after every test body, so any fault the fake catalogue logged fails the test even when
  // the test's own checks pass.
  void TearDown() override { EXPECT_EQ(catalogue.faults(), Strings{}); }

  // Everything the job posted (it has ended: the bodies run on this thread).
  std::vector<AppMsg> posted() {
    std::vector<AppMsg> out;
    while (auto m = rx.try_recv()) out.push_back(std::move(*m));
    return out;
  }
  // Expects exactly one posted message, of type M. On a wrong count or type it records a failure
  // and returns a default M, so the caller's checks fail normally instead of std::get throwing
  // bad_variant_access.
  template <class M> M only() {
    auto messages = posted();
    EXPECT_EQ(messages.size(), 1u);
    if (messages.size() != 1 || !std::holds_alternative<M>(messages[0])) {
      ADD_FAILURE() << "not the one expected message";
      return M{};
    }
    return std::get<M>(std::move(messages[0]));
  }

  // Builds a fresh profile with only the game version and loader set, for use as the target of
  // version-list filtering.
  static Profile profile(std::string mc_version, Loader loader) {
    Profile p = Profile::create();
    p.mc_version = std::move(mc_version);
    p.loader = loader;
    return p;
  }
  // Walks the request log newest first and returns path, "?" and query of the latest version-list
  // call (a .../version or .../files path). An empty query still yields a trailing "?", and ""
  // means no such request was made.
  std::string last_version_query() {
    for (const auto &r : fake.requests() | std::views::reverse)
      if (r.raw_path.ends_with("/version") || r.raw_path.ends_with("/files")) return r.raw_path + "?" + r.query;
    return "";
  }
};

TEST_F(JobsTest, each_catalogue_read_posts_exactly_one_message) {
  // The generation passed in, 7, comes back unchanged in search_generation; Modrinth calls take an
  // empty key here.
  search_job(7, CatalogSource::Modrinth, ContentKind::Shader, SortOrder::Relevance, {}, "", link);
  auto results = only<msg::SearchResults>();
  EXPECT_EQ(results.search_generation, 7u);
  EXPECT_EQ(results.total, 1u);
  ASSERT_EQ(results.hits.size(), 1u);
  EXPECT_EQ(results.hits[0].slug, "soft-shadows");

  // CurseForge reads need the catalogue's key; the fake answers with one shader category.
  categories_job(CatalogSource::CurseForge, ContentKind::Shader, std::string(FakeCatalogue::kApiKey), link);
  auto categories = only<msg::Categories>();
  EXPECT_EQ(categories.source, CatalogSource::CurseForge);
  EXPECT_EQ(categories.kind, ContentKind::Shader);
  EXPECT_EQ(categories.categories, (std::vector<Category>{{"6553", "Realistic"}}));

  project_page_job(CatalogSource::Modrinth, "iron-chests", "", link);
  auto page = only<msg::ProjectPageLoaded>();
  EXPECT_EQ(page.project_id, "iron-chests");
  EXPECT_EQ(page.page.body, "# Iron Chests\n\nMore room.");

  // "key-1" is returned as is in the message's key field, and with no target profile all three
  // stocked versions are listed.
  project_versions_job(CatalogSource::Modrinth, ContentKind::Mod, "MRmod001", "", "key-1", std::nullopt, link);
  auto versions = only<msg::ProjectVersions>();
  EXPECT_EQ(versions.key, "key-1");
  EXPECT_EQ(versions.versions.size(), 3u);
}

TEST_F(JobsTest, failed_reads_post_failed_and_failed_categories_an_empty_list) {
  // A CurseForge call with a wrong key posts Failed, whose text is the source name and the HTTP
  // status.
  search_job(1, CatalogSource::CurseForge, ContentKind::Mod, SortOrder::Relevance, {}, "wrong", link);
  EXPECT_EQ(only<msg::Failed>().text, "CurseForge -> 403 Forbidden");
  // Unlike the other reads, a failed categories read posts Categories with an empty list rather
  // than Failed.
  categories_job(CatalogSource::CurseForge, ContentKind::Mod, "wrong", link);
  EXPECT_TRUE(only<msg::Categories>().categories.empty());
  // A Modrinth miss reports the method, the full address and the status.
  project_page_job(CatalogSource::Modrinth, "absent", "", link);
  EXPECT_EQ(only<msg::Failed>().text, "GET https://api.modrinth.com/v2/project/absent -> 404 Not Found");
  project_versions_job(CatalogSource::CurseForge, ContentKind::Mod, "306", "wrong", "k", std::nullopt, link);
  EXPECT_EQ(only<msg::Failed>().text, "CurseForge -> 403 Forbidden");
}

// Each case pairs a target profile and a content kind with the exact query sent and the file names
// kept. Here shaders and data packs get no loader filter, and mods get one only for a non-Vanilla
// target. The Modrinth data pack keeps only data pack builds, while the CurseForge one keeps every
// file, loader name or not.
TEST_F(JobsTest, version_lists_take_the_target_profiles_filters_by_kind) {
  struct Case {
    const char *name;
    CatalogSource source;
    ContentKind kind;
    std::string project;
    std::optional<Profile> target;
    std::string query;
    Strings files;
  };
  const Case cases[] = {
      {"a shader for a Fabric profile: game version only",
       CatalogSource::Modrinth,
       ContentKind::Shader,
       "MRshad01",
       profile("1.20.1", Loader::Fabric),
       "/v2/project/MRshad01/version?game_versions=%5B%221.20.1%22%5D",
       {"soft-shadows-1.0.zip"}},
      {"a mod for a Vanilla profile: game version only",
       CatalogSource::Modrinth,
       ContentKind::Mod,
       "MRmod001",
       profile("1.20.1", Loader::Vanilla),
       "/v2/project/MRmod001/version?game_versions=%5B%221.20.1%22%5D",
       {"iron-chests-2.0.0.jar", "iron-chests-forge-2.0.0.jar"}},
      {"a mod without a target: no filter",
       CatalogSource::Modrinth,
       ContentKind::Mod,
       "MRmod001",
       std::nullopt,
       "/v2/project/MRmod001/version?",
       {"iron-chests-2.0.0.jar", "iron-chests-forge-2.0.0.jar", "iron-chests-1.9.0.jar"}},
      {"a mod for a Fabric profile: both filters",
       CatalogSource::Modrinth,
       ContentKind::Mod,
       "MRmod001",
       profile("1.20.1", Loader::Fabric),
       "/v2/project/MRmod001/version?loaders=%5B%22fabric%22%5D&game_versions=%5B%221.20.1%22%5D",
       {"iron-chests-2.0.0.jar"}},
      {"a Modrinth data pack keeps only data pack builds",
       CatalogSource::Modrinth,
       ContentKind::DataPack,
       "MRdata01",
       profile("1.20.1", Loader::Fabric),
       "/v2/project/MRdata01/version?game_versions=%5B%221.20.1%22%5D",
       {"more-trades-1.0.zip"}},
      {"a CurseForge data pack keeps every file",
       CatalogSource::CurseForge,
       ContentKind::DataPack,
       "7001",
       profile("1.20.1", Loader::Forge),
       "/v1/mods/7001/files?pageSize=50&gameVersion=1.20.1",
       {"loot-plus-fabric-1.0.zip", "loot-plus-1.0.zip"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the log for each case makes last_version_query see only this case's request.
    fake.clear_log();
    project_versions_job(c.source, c.kind, c.project, std::string(FakeCatalogue::kApiKey), "key", c.target, link);
    Strings files;
    for (const ModVersion &v : only<msg::ProjectVersions>().versions) files.push_back(v.file_name);
    EXPECT_EQ(files, c.files);
    EXPECT_EQ(last_version_query(), c.query);
  }
}

TEST_F(JobsTest, two_searches_both_post_with_their_own_generation) {
  // Two searches back to back both post: neither is dropped, and each keeps its own generation, in
  // call order.
  search_job(1, CatalogSource::Modrinth, ContentKind::Mod, SortOrder::Relevance, {.text = "iron"}, "", link);
  search_job(2, CatalogSource::Modrinth, ContentKind::Mod, SortOrder::Relevance, {.text = "lib"}, "", link);
  auto messages = posted();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(std::get<msg::SearchResults>(messages[0]).search_generation, 1u);
  EXPECT_EQ(std::get<msg::SearchResults>(messages[1]).search_generation, 2u);
}

} // namespace
} // namespace ke::test
