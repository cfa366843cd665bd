/*
 * Tests list_loader_versions, which asks a loader's service for the versions that fit a game
 * version. Fabric answers with a JSON list from the main or the legacy meta host. Forge and
 * NeoForge answer with Maven metadata, which is filtered by game version and sorted newest first.
 * Vanilla, and NeoForge for a snapshot, give an empty list without any request.
 * loader_versions_or_empty turns a failed request into an empty list.
 */
#include <gtest/gtest.h>

#include "game/loaders/loaders.hpp"
#include "net/endpoints.hpp"
#include "support/fake_server.hpp"

namespace ke::test {
namespace {

// Builds a minimal maven-metadata.xml with one version element for each entry, in the order given.
std::string maven_metadata(const std::vector<std::string> &versions) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<metadata>\n  <versioning>\n    <versions>\n";
  for (const auto &v : versions) xml += "      <version>" + v + "</version>\n";
  return xml + "    </versions>\n  </versioning>\n</metadata>\n";
}

class LoaderListing : public ::testing::Test {
protected:
  FakeServer fake;
  ScopedFakeRouting routed{fake};
};

TEST_F(LoaderListing, FabricAsksTheLegacyServiceForOldGameVersions) {
  struct Case {
    std::string game;
    std::string_view host;
  };
  // By these cases, 1.13.2 and 1.8.9 are listed by the legacy host, while 1.14, the snapshot
  // 24w14a and 26.3 are listed by the main one.
  const Case cases[] = {
      {"1.13.2", endpoints::legacy_fabric_meta_host}, {"1.8.9", endpoints::legacy_fabric_meta_host},
      {"1.14", endpoints::fabric_meta_host},          {"24w14a", endpoints::fabric_meta_host},
      {"26.3", endpoints::fabric_meta_host},
  };
  for (const auto &c : cases) {
    // Clears the request log so that each case's count starts from zero.
    fake.clear_log();
    fake.file(c.host, "/v2/versions/loader/" + c.game,
              R"([{"loader":{"version":"0.16.0"}},{"loader":{}},{"loader":{"version":"0.15.11"}}])");
    auto listed = list_loader_versions(Loader::Fabric, c.game);
    ASSERT_TRUE(listed) << c.game << ": " << listed.error().to_string();
    EXPECT_EQ(*listed, (std::vector<std::string>{"0.16.0", "0.15.11"})) << c.game;
    EXPECT_EQ(fake.count(c.host, "/v2/versions/loader/" + c.game), 1u) << c.game;
  }
}

TEST_F(LoaderListing, FabricAnswerThatIsNoArrayGivesEmptyList) {
  // An object where an array belongs is treated as an empty success, not as an error.
  fake.file(endpoints::fabric_meta_host, "/v2/versions/loader/1.20.1", R"({"error":"unknown"})");
  auto listed = list_loader_versions(Loader::Fabric, "1.20.1");
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->empty());
}

TEST_F(LoaderListing, ForgeKeepsTheGameVersionsOwnAndSortsNewestFirst) {
  fake.file(endpoints::forge_maven_host, "/net/minecraftforge/forge/maven-metadata.xml",
            maven_metadata({"1.20-46.0.14", "1.20.1-47.2.0", "1.20.1-47.10.1", "1.20.1-47.2.20", "1.19.4-45.1.0"}));
  struct Case {
    std::string game;
    std::vector<std::string> versions;
  };
  const Case cases[] = {
      {"1.20", {"1.20-46.0.14"}},
      {"1.20.1", {"1.20.1-47.10.1", "1.20.1-47.2.20", "1.20.1-47.2.0"}},
      {"1.18.2", {}},
  };
  for (const auto &c : cases) {
    auto listed = list_loader_versions(Loader::Forge, c.game);
    ASSERT_TRUE(listed) << listed.error().to_string();
    EXPECT_EQ(*listed, c.versions) << c.game;
  }
}

TEST_F(LoaderListing, NeoForgeKeepsVersionsWithTheGamesPrefix) {
  fake.file(endpoints::neoforge_maven_host, "/releases/net/neoforged/neoforge/maven-metadata.xml",
            maven_metadata({"20.1.5", "20.2.86", "20.4.80-beta", "20.4.237", "21.0.167", "21.1.77", "21.1.9",
                            "26.1.0.3", "26.1.1.2", "26.1.0.12"}));
  struct Case {
    std::string game;
    std::vector<std::string> versions;
  };
  const Case cases[] = {
      {"1.20.1", {"20.1.5"}},
      {"1.20.4", {"20.4.237", "20.4.80-beta"}},
      {"1.21", {"21.0.167"}},
      {"1.21.1", {"21.1.77", "21.1.9"}},
      {"26.1", {"26.1.0.12", "26.1.0.3"}},
  };
  for (const auto &c : cases) {
    auto listed = list_loader_versions(Loader::NeoForge, c.game);
    ASSERT_TRUE(listed) << listed.error().to_string();
    EXPECT_EQ(*listed, c.versions) << c.game;
  }
}

TEST_F(LoaderListing, VanillaAndNeoForgeForSnapshotAreEmptyWithoutRequest) {
  for (auto [loader, game] : {std::pair{Loader::Vanilla, "1.20.1"}, std::pair{Loader::NeoForge, "24w14a"}}) {
    auto listed = list_loader_versions(loader, game);
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->empty());
  }
  // The fake log is empty, so neither loader made any request.
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(LoaderListing, UnreachableMetadataIsAnErrorForTheLaunchAndEmptyForTheJob) {
  // Nothing is served, so the Forge metadata request gets a 404.
  auto listed = list_loader_versions(Loader::Forge, "1.20.1");
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().to_string(),
            "GET https://maven.minecraftforge.net/net/minecraftforge/forge/maven-metadata.xml -> 404 Not Found");
  EXPECT_TRUE(loader_versions_or_empty(Loader::Forge, "1.20.1").empty());
}

} // namespace
} // namespace ke::test
