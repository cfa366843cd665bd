// Deciding game version and loader from the counted evidence.
#include <gtest/gtest.h>

#include "import/detect.hpp"

namespace ke {
namespace {

using Versions = std::vector<std::string>;

// Jar descriptor counts go straight into tally.loaders, and catalogue listings go through
// count_identified_version. Loader names match without regard to case, and quilt alone counts as
// Fabric. Snapshots are never chosen. More listings beat a higher version, ties go to the higher
// release, and loader ties go Fabric, then Forge, then NeoForge. With no loader counted at all,
// Fabric is the result.
TEST(DetectionTally, decides_version_and_loader) {
  struct Version {
    Versions games;
    Versions loaders;
  };
  struct Case {
    const char *what;
    std::map<Loader, std::uint32_t> jar_loaders;
    std::vector<Version> identified;
    std::optional<std::pair<std::string, Loader>> expected;
  } cases[] = {
      {"nothing identified", {{Loader::Fabric, 3}}, {}, std::nullopt},
      {"jar marks outweigh catalogue loaders",
       {{Loader::Fabric, 3}},
       {{{"1.20.1"}, {"forge"}}, {{"1.20.1"}, {"Forge"}}},
       std::pair{std::string("1.20.1"), Loader::Fabric}},
      {"quilt adds nothing", {}, {{{"1.20.1"}, {"fabric", "quilt"}}}, std::pair{std::string("1.20.1"), Loader::Fabric}},
      {"equal counts take the higher version",
       {},
       {{{"1.20.1", "1.20.2"}, {"neoforge"}}, {{"1.20.1", "1.20.2"}, {"neoforge"}}, {{"1.20.2", "1.20.1"}, {}}},
       std::pair{std::string("1.20.2"), Loader::NeoForge}},
      {"snapshots are never chosen",
       {},
       {{{"24w14a"}, {"forge"}}, {{"24w14a"}, {}}, {{"1.19"}, {}}},
       std::pair{std::string("1.19"), Loader::Forge}},
      {"only snapshots", {}, {{{"24w14a"}, {"forge"}}}, std::nullopt},
      {"no loader named", {}, {{{"1.21"}, {"quilt"}}}, std::pair{std::string("1.21"), Loader::Fabric}},
      {"equal loaders: Fabric before Forge before NeoForge",
       {},
       {{{"1.21"}, {"neoforge", "forge"}}},
       std::pair{std::string("1.21"), Loader::Forge}},
      {"same version written twice: the first text in byte order",
       {},
       {{{"1.20.0", "1.20"}, {}}},
       std::pair{std::string("1.20"), Loader::Fabric}},
      {"more listings win over a higher version",
       {},
       {{{"1.20.1", "1.21"}, {}}, {{"1.20.1"}, {}}},
       std::pair{std::string("1.20.1"), Loader::Fabric}},
  };
  for (const Case &c : cases) {
    DetectionTally tally;
    tally.loaders = c.jar_loaders;
    for (const Version &v : c.identified) count_identified_version(tally, v.games, v.loaders);
    // Traced example, "jar marks outweigh catalogue loaders": Fabric 3 from jars against Forge 2
    // from the listings, where "forge" and "Forge" count alike, gives Fabric on 1.20.1. "1.20.0"
    // and "1.20" tie as the same version, and the byte-order first text "1.20" is returned.
    EXPECT_EQ(decide_version_and_loader(tally), c.expected) << c.what;
  }
}

// Within one listing a loader named three times, in any case, counts once. A game version listed
// twice counts twice, so Forge ends at 1 and 1.20.1 at 2.
TEST(DetectionTally, a_version_adds_at_most_one_per_loader) {
  DetectionTally tally;
  count_identified_version(tally, {"1.20.1", "1.20.1"}, {"forge", "FORGE", "forge"});
  EXPECT_EQ(tally.loaders[Loader::Forge], 1u);
  EXPECT_EQ(tally.game_versions["1.20.1"], 2u);
}

} // namespace
} // namespace ke
