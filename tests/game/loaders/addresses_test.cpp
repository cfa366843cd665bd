/*
 * Checks the pure address builders of the loaders module. url_path_segment percent-encodes one
 * path segment, and installer_url, fabric_versions_url and fabric_profile_url pass every version
 * through that encoding, so a value such as "../../evil" stays inside one segment instead of
 * climbing the path.
 */
#include <gtest/gtest.h>

#include "game/loaders/loaders.hpp"

namespace ke::test {
namespace {

TEST(UrlPathSegment, EncodesEverythingButUnreservedCharacters) {
  struct Case {
    std::string text;
    std::string segment;
  };
  // Letters, digits, "-", "_", "~" and dots inside a longer segment pass through unchanged. A
  // segment that is only "." or ".." is encoded whole, because on its own it would name the
  // current or parent folder. The two UTF-8 bytes of "ä" become two escapes.
  const Case cases[] = {
      {"1.20.1-47.2.0", "1.20.1-47.2.0"},
      {"0.15.0_beta~1", "0.15.0_beta~1"},
      {"1.20.1/../x", "1.20.1%2F..%2Fx"},
      {"a b?c#d", "a%20b%3Fc%23d"},
      {"1.0+build", "1.0%2Bbuild"},
      {"..", "%2E%2E"},
      {".", "%2E"},
      {"", ""},
      {"\xC3\xA4", "%C3%A4"},
  };
  for (const auto &c : cases) EXPECT_EQ(url_path_segment(c.text), c.segment) << c.text;
}

TEST(InstallerUrl, NamesTheMavenArtifactOfEachLoader) {
  EXPECT_EQ(installer_url(Loader::Forge, "1.20.1-47.2.0"),
            "https://maven.minecraftforge.net/net/minecraftforge/forge/1.20.1-47.2.0/"
            "forge-1.20.1-47.2.0-installer.jar");
  EXPECT_EQ(installer_url(Loader::NeoForge, "21.1.77"),
            "https://maven.neoforged.net/releases/net/neoforged/neoforge/21.1.77/neoforge-21.1.77-installer.jar");
  EXPECT_EQ(
      installer_url(Loader::Forge, "../../evil"),
      "https://maven.minecraftforge.net/net/minecraftforge/forge/..%2F..%2Fevil/forge-..%2F..%2Fevil-installer.jar");
  // Fabric has no installer jar, so its address comes back empty rather than as an error.
  EXPECT_EQ(installer_url(Loader::Fabric, "0.14.21"), "");
}

TEST(FabricVersionsUrl, GameVersionIsOneEncodedSegment) {
  EXPECT_EQ(fabric_versions_url("1.20.1"), "https://meta.fabricmc.net/v2/versions/loader/1.20.1");
  EXPECT_EQ(fabric_versions_url("1.20 pre/../x"), "https://meta.fabricmc.net/v2/versions/loader/1.20%20pre%2F..%2Fx");
}

TEST(FabricProfileUrl, UsesTheServiceOfTheGameVersion) {
  EXPECT_EQ(fabric_profile_url("1.20.1", "0.14.21"),
            "https://meta.fabricmc.net/v2/versions/loader/1.20.1/0.14.21/profile/json");
  // For the same loader version, "1.12.2" is sent to the legacy meta host while "1.20.1" goes to
  // the main one.
  EXPECT_EQ(fabric_profile_url("1.12.2", "0.14.21"),
            "https://meta.legacyfabric.net/v2/versions/loader/1.12.2/0.14.21/profile/json");
}

} // namespace
} // namespace ke::test
