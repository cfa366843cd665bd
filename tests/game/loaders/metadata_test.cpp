/*
 * Tests three pure parsers. neoforge_version_prefix maps a game version to the start of the
 * matching NeoForge versions. maven_versions_from_text collects the text of version elements.
 * fabric_versions_from_json reads loader versions out of the Fabric service's list.
 */
#include <gtest/gtest.h>

#include "game/loaders/loaders.hpp"

namespace ke::test {
namespace {

TEST(NeoForgePrefix, FollowsTheGameVersion) {
  struct Case {
    std::string game;
    std::optional<std::string> prefix;
  };
  // "1.X.Y" drops the leading "1." and becomes "X.Y.", with a missing last part read as 0 ("1.21"
  // gives "21.0."). A version not starting with "1." keeps all its parts, and a two-part one gains
  // ".0" ("26.1" gives "26.1.0."). A snapshot or pre-release gives no prefix.
  const Case cases[] = {
      {"1.20.1", "20.1."}, {"1.20.4", "20.4."},   {"1.21", "21.0."},        {"1.21.1", "21.1."},
      {"26.1", "26.1.0."}, {"26.3.2", "26.3.2."}, {"24w14a", std::nullopt}, {"1.21-pre1", std::nullopt},
  };
  for (const auto &c : cases) EXPECT_EQ(neoforge_version_prefix(c.game), c.prefix) << c.game;
}

TEST(MavenMetadata, ReadsVersionElementsInDocumentOrder) {
  const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<metadata>
  <groupId>net.neoforged</groupId>
  <artifactId>neoforge</artifactId>
  <versioning>
    <latest>21.1.77</latest>
    <release>21.1.77</release>
    <versions>
      <version>20.4.80-beta</version>
      <version>  21.0.167
      </version>
      <version>21.1.77</version>
    </versions>
    <lastUpdated>20241201120000</lastUpdated>
  </versioning>
</metadata>
)";
  // Only version elements count; latest and release are ignored. The spaces and newline around
  // "21.0.167" are trimmed.
  EXPECT_EQ(maven_versions_from_text(xml), (std::vector<std::string>{"20.4.80-beta", "21.0.167", "21.1.77"}));
  EXPECT_TRUE(maven_versions_from_text("<metadata/>").empty());
  // An element without its end tag gives the rest of the text.
  EXPECT_EQ(maven_versions_from_text("<version> 1.2 "), (std::vector<std::string>{"1.2"}));
}

TEST(FabricLoaderList, KeepsServiceOrderAndSkipsElementsWithoutVersion) {
  // The intermediary-only element and the loader whose version is the number 15 are both skipped.
  auto answer = parse_json(R"([
    {"loader": {"separator": ".", "build": 21, "maven": "net.fabricmc:fabric-loader:0.14.21", "version": "0.14.21", "stable": true}},
    {"intermediary": {"version": "1.20.1"}},
    {"loader": {"version": 15}},
    {"loader": {"version": "0.15.0-beta.1"}},
    {"loader": {"version": "0.14.9"}}
  ])");
  ASSERT_TRUE(answer);
  EXPECT_EQ(fabric_versions_from_json(*answer), (std::vector<std::string>{"0.14.21", "0.15.0-beta.1", "0.14.9"}));
  // An object rather than an array gives an empty list.
  EXPECT_TRUE(fabric_versions_from_json(Json::object()).empty());
}

} // namespace
} // namespace ke::test
