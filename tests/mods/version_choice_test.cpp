/*
 * Tests version choice for mods. is_version_compatible is checked against hand-built versions, in
 * which the game version must match exactly, the loader is compared without case, and CurseForge
 * versions with no real loader fit any loader. pick_best_version is checked for its ranking by
 * stability, then date, and for its newer_than filter. A final test feeds it a real Modrinth
 * version list, read from the test data and parsed with parse_modrinth_version.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/files.hpp"
#include "core/json.hpp"
#include "mods/readers.hpp"
#include "mods/version_choice.hpp"

namespace ke::test {
namespace {

using Strings = std::vector<std::string>;

// A fixed, non-empty download address keeps the URL from deciding any case, so only the given
// games, loaders and source matter.
ModVersion version(Strings games, Strings loaders, CatalogSource source = CatalogSource::Modrinth) {
  ModVersion v;
  v.game_versions = std::move(games);
  v.loaders = std::move(loaders);
  v.source = source;
  v.url = "https://cdn.modrinth.com/x.jar";
  return v;
}

TEST(VersionChoice, compatibility_needs_the_exact_game_version_and_the_loader) {
  constexpr auto CF = CatalogSource::CurseForge;
  struct Case {
    const char *name;
    ModVersion version;
    std::string game;
    Loader loader;
    bool fits;
  };
  // In these cases "Client" and "" count as labels rather than loaders, and "Quilt" fits neither
  // Fabric nor Vanilla. Vanilla fits only a version that lists "minecraft", in any case.
  const Case cases[] = {
      {"exact game version and loader", version({"1.20.1"}, {"fabric"}), "1.20.1", Loader::Fabric, true},
      {"no prefix matching of game versions", version({"1.20.1"}, {"fabric"}), "1.20", Loader::Fabric, false},
      {"nor the other way", version({"1.20"}, {"fabric"}), "1.20.0", Loader::Fabric, false},
      {"loader case is folded", version({"1.20.1"}, {"Fabric"}, CF), "1.20.1", Loader::Fabric, true},
      {"another loader", version({"1.20.1"}, {"forge"}), "1.20.1", Loader::NeoForge, false},
      {"modrinth without loaders never fits", version({"1.20.1"}, {}), "1.20.1", Loader::Fabric, false},
      {"curseforge without loaders fits any", version({"1.20.1"}, {}, CF), "1.20.1", Loader::Forge, true},
      {"curseforge with only labels fits any", version({"1.20.1"}, {"Client", ""}, CF), "1.20.1", Loader::Vanilla,
       true},
      {"curseforge quilt fits neither fabric", version({"1.20.1"}, {"Quilt"}, CF), "1.20.1", Loader::Fabric, false},
      {"nor vanilla", version({"1.20.1"}, {"Quilt"}, CF), "1.20.1", Loader::Vanilla, false},
      {"vanilla needs minecraft", version({"1.20.1"}, {"MINECRAFT"}), "1.20.1", Loader::Vanilla, true},
      {"vanilla refuses a modrinth mod", version({"1.20.1"}, {"fabric"}), "1.20.1", Loader::Vanilla, false},
      {"vanilla refuses a curseforge mod", version({"1.20.1"}, {"NeoForge"}, CF), "1.20.1", Loader::Vanilla, false},
  };
  // Streaming the name into the expectation makes a failure say which case broke.
  for (const Case &c : cases) EXPECT_EQ(is_version_compatible(c.version, c.game, c.loader), c.fits) << c.name;
}

TEST(VersionChoice, best_version_prefers_stability_then_the_latest_date) {
  // The version number becomes type@date, so make("beta", "2024") is named "beta@2024". A case can
  // then name its expected pick by rank and date.
  auto make = [](std::string type, std::string date, std::optional<std::string> url = "https://x/a.jar") {
    ModVersion v = version({"1.20.1"}, {"fabric"});
    v.version_type = std::move(type);
    v.date = std::move(date);
    v.url = std::move(url);
    v.version_number = v.version_type + "@" + v.date;
    return v;
  };
  struct Case {
    const char *name;
    std::vector<ModVersion> versions;
    std::optional<std::string> newer_than;
    std::optional<std::string> chosen; // version_number
  };
  // These cases rank a release, or an empty type, above beta, and beta above alpha. A capitalised
  // "Release" falls below beta. Within a rank the latest date wins. newer_than drops a version
  // whose date equals it, and a version with no download address or an empty one is never chosen.
  const Case cases[] = {
      {"an empty list", {}, std::nullopt, std::nullopt},
      {"no download address", {make("release", "2024", std::nullopt)}, std::nullopt, std::nullopt},
      {"an empty download address", {make("release", "2024", "")}, std::nullopt, std::nullopt},
      {"a release beats a later beta", {make("beta", "2024"), make("release", "2021")}, std::nullopt, "release@2021"},
      {"a beta beats alpha and capitalised release",
       {make("alpha", "2025"), make("Release", "2025"), make("beta", "2020")},
       std::nullopt,
       "beta@2020"},
      {"an empty type ranks as a release", {make("beta", "2024"), make("", "2020")}, std::nullopt, "@2020"},
      {"the latest date within a rank",
       {make("release", "2021"), make("release", "2023"), make("release", "2022")},
       std::nullopt,
       "release@2023"},
      {"the earlier of equal dates", {make("release", "2023"), make("release", "2023")}, std::nullopt, "release@2023"},
      {"newer_than excludes its own date", {make("release", "2023")}, "2023", std::nullopt},
      {"newer_than filters every candidate", {make("release", "2021"), make("beta", "2024")}, "2022", "beta@2024"},
  };
  for (const Case &c : cases) {
    // The string_view points into the case's own string, which outlives the call.
    const std::optional<std::string_view> newer =
        c.newer_than ? std::optional<std::string_view>(*c.newer_than) : std::nullopt;
    const ModVersion *best = pick_best_version(c.versions, "1.20.1", Loader::Fabric, newer);
    EXPECT_EQ(best ? std::optional(best->version_number) : std::nullopt, c.chosen) << c.name;
  }
  // Two versions with the same number are told apart by address, which proves that a tie returns
  // the first one in the list.
  std::vector<ModVersion> twins = {make("release", "2023"), make("release", "2023")};
  EXPECT_EQ(pick_best_version(twins, "1.20.1", Loader::Fabric), &twins[0]);
}

TEST(VersionChoice, picks_from_a_real_modrinth_version_list) {
  // 43 versions of one Fabric mod, newest first (tests/support/data/SOURCES.txt).
  auto text = read_file(std::filesystem::path(KE_SOURCE_DIR) / "tests/support/data/modrinth-project-versions.json");
  ASSERT_TRUE(text.has_value());
  auto reply = parse_json(*text);
  ASSERT_TRUE(reply.has_value() && reply->is_array());
  std::vector<ModVersion> versions;
  // Entries that fail to parse are skipped, so the count check below proves all 43 parsed.
  for (const Json &v : *reply)
    if (auto parsed = parse_modrinth_version(v)) versions.push_back(std::move(*parsed));
  ASSERT_EQ(versions.size(), 43u);
  struct Case {
    std::string game;
    Loader loader;
    std::optional<std::string> newer_than;
    std::optional<std::string> chosen; // version_number
  };
  // Only game_versions decides the pick, not the label: a 1.16.3 request gets "mc1.16.5-0.6.6".
  // The 1.19.3 pick survives a newer_than earlier than its date and disappears with a later one.
  // Forge, Vanilla and 1.21 find nothing in this Fabric list.
  const Case cases[] = {
      {"1.20.1", Loader::Fabric, std::nullopt, "mc1.20.1-0.11.2"},
      {"1.20", Loader::Fabric, std::nullopt, "mc1.20-0.11.2"},
      {"1.19.3", Loader::Fabric, std::nullopt, "mc1.19.3-0.11.1"},
      {"1.19.3", Loader::Fabric, "2022-12-07T19:59:48.121574Z", "mc1.19.3-0.11.1"},
      {"1.19.3", Loader::Fabric, "2023-03-15T22:04:07.935682Z", std::nullopt},
      {"1.18", Loader::Fabric, std::nullopt, "mc1.18-0.7.6-rc1"},
      {"1.17", Loader::Fabric, std::nullopt, "mc1.17.1-0.7.5"},
      {"1.16.3", Loader::Fabric, std::nullopt, "mc1.16.5-0.6.6"},
      {"1.20.1", Loader::Forge, std::nullopt, std::nullopt},
      {"1.20.4", Loader::Vanilla, std::nullopt, std::nullopt},
      {"1.21", Loader::Fabric, std::nullopt, std::nullopt},
  };
  for (const Case &c : cases) {
    const std::optional<std::string_view> newer =
        c.newer_than ? std::optional<std::string_view>(*c.newer_than) : std::nullopt;
    const ModVersion *best = pick_best_version(versions, c.game, c.loader, newer);
    EXPECT_EQ(best ? std::optional(best->version_number) : std::nullopt, c.chosen) << c.game;
  }
}

} // namespace
} // namespace ke::test
