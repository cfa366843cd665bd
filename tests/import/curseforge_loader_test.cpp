// CurseForge loader identifiers as manifests and the CurseForge app write them.
#include <gtest/gtest.h>

#include "import/curseforge_loader.hpp"

namespace ke {
namespace {

// Each row is a loader id as a manifest writes it plus a game version, and the expected loader and
// version. The prefix before the first dash is matched without regard to case. A quilt id maps to
// Fabric with no version, and an unknown or empty id gives Vanilla with no version.
TEST(CurseForgeLoaderId, identifiers_give_loader_and_version) {
  struct Case {
    const char *id;
    const char *game;
    Loader loader;
    const char *version;
  } cases[] = {
      {"forge-47.2.0", "1.20.1", Loader::Forge, "1.20.1-47.2.0"},
      {"neoforge-20.4.80-beta", "1.20.1", Loader::NeoForge, "20.4.80-beta"},
      {"fabric-0.15.11-1.20.1", "1.20.1", Loader::Fabric, "0.15.11"},
      {"Fabric-0.15.11", "1.20.1", Loader::Fabric, "0.15.11"},
      {"NEOFORGE-21.1.5", "1.20.1", Loader::NeoForge, "21.1.5"},
      {"quilt-0.26.0", "1.20.1", Loader::Fabric, ""},
      {"liteloader-1.12", "1.20.1", Loader::Vanilla, ""},
      {"", "1.20.1", Loader::Vanilla, ""},
      {"forge-", "1.20.1", Loader::Forge, "1.20.1-"},
      // Without a game version only a single trailing dash is cut.
      {"forge-47.2.0", "", Loader::Forge, "-47.2.0"},
      {"fabric-0.15.11-", "", Loader::Fabric, "0.15.11"},
      {"fabric-0.15.11-1.20.1", "", Loader::Fabric, "0.15.11-1.20.1"},
      {"neoforge-20.4.1", "", Loader::NeoForge, "20.4.1"},
      {"quilt-0.26.0", "", Loader::Fabric, ""},
      {"liteloader-1.12", "", Loader::Vanilla, ""},
  };
  for (const Case &c : cases) {
    // Forge versions are prefixed with the game version and a dash: "forge-47.2.0" with "1.20.1"
    // gives "1.20.1-47.2.0". With no game version only that dash is left in front, as "-47.2.0".
    LoaderChoice got = parse_curseforge_loader_id(c.id, c.game);
    EXPECT_EQ(got.loader, c.loader) << c.id << " / " << c.game;
    EXPECT_EQ(got.version, c.version) << c.id << " / " << c.game;
  }
}

// The "-1.20.1" suffix is removed a single time and only after a dash. "0.15.11-1.20.1-1.20.1"
// loses just the last copy, while "0.15.111.20.1" stays whole because no dash separates the game
// version.
TEST(CurseForgeLoaderId, the_game_version_suffix_goes_once) {
  EXPECT_EQ(strip_game_version_suffix("0.15.11-1.20.1-1.20.1", "1.20.1"), "0.15.11-1.20.1");
  EXPECT_EQ(strip_game_version_suffix("0.15.11", "1.20.1"), "0.15.11");
  EXPECT_EQ(strip_game_version_suffix("0.15.111.20.1", "1.20.1"), "0.15.111.20.1");
}

} // namespace
} // namespace ke
