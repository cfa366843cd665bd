#include "mods/page_state.hpp"

#include <gtest/gtest.h>

namespace ke::test {
namespace {

Profile profile(std::string id, Loader loader, std::string version) {
  Profile p;
  p.id = std::move(id);
  p.loader = loader;
  p.mc_version = std::move(version);
  return p;
}

TEST(ModsSearchQuery, target_profile_or_explicit_filters_by_kind) {
  const std::vector<Profile> profiles{profile("fab", Loader::Fabric, "26.3"), profile("van", Loader::Vanilla, "1.8.9")};
  struct Case {
    ContentKind kind;
    std::optional<std::string> target;
    std::optional<std::string> expected_version;
    Loader expected_loader;
  };
  const Case cases[] = {
      {ContentKind::Mod, "fab", "26.3", Loader::Fabric},
      {ContentKind::Mod, std::nullopt, "1.20.1", Loader::Forge},
      {ContentKind::Mod, "gone", "1.20.1", Loader::Forge},
      {ContentKind::Mod, "van", "1.8.9", Loader::Vanilla},
      {ContentKind::Modpack, "fab", "1.20.1", Loader::Forge},
      {ContentKind::DataPack, "fab", "26.3", Loader::Vanilla},
      {ContentKind::Shader, std::nullopt, "1.20.1", Loader::Vanilla},
  };
  for (const Case &c : cases) {
    ModsPageState state;
    state.kind = c.kind;
    state.target_profile = c.target;
    state.search_text = "iron";
    state.selected_categories = {"magic", "tech"};
    state.result_page = 3;
    state.loader_filter = Loader::Forge;
    state.game_version_filter = "1.20.1";
    SearchQuery query = build_search_query(state, profiles);
    EXPECT_EQ(query.text, "iron");
    EXPECT_EQ(query.categories, state.selected_categories);
    EXPECT_EQ(query.page, 3u);
    EXPECT_EQ(query.game_version, c.expected_version) << c.target.value_or("-");
    EXPECT_EQ(query.loader, c.expected_loader) << c.target.value_or("-");
  }
  // The first search of a run: kind Mod, nothing set.
  EXPECT_EQ(build_search_query(ModsPageState{}, profiles), SearchQuery{});
}

TEST(ModsPager, page_counts_and_indices) {
  EXPECT_EQ(result_page_count(0), 1u);
  EXPECT_EQ(result_page_count(20), 1u);
  EXPECT_EQ(result_page_count(21), 2u);
  EXPECT_EQ(result_page_count(10000), 500u);
  struct Case {
    std::uint64_t pages, current;
    std::vector<std::uint64_t> indices;
  };
  const Case cases[] = {{10, 0, {0, 1, 2, 9}},
                        {10, 3, {0, 1, 2, 3, 4, 5, 9}},
                        {10, 5, {0, 3, 4, 5, 6, 7, 9}},
                        {10, 9, {0, 7, 8, 9}},
                        {2, 0, {0, 1}},
                        {2, 1, {0, 1}},
                        {5, 12, {0, 4}},
                        {1, 0, {0}}};
  for (const Case &c : cases) EXPECT_EQ(pager_indices(c.pages, c.current), c.indices) << c.pages << "/" << c.current;
}

TEST(ModsKeys, versions_and_installed_keys) {
  ModsPageState state;
  EXPECT_EQ(versions_cache_key(state, "P"), "P|");
  state.target_profile = "T";
  EXPECT_EQ(versions_cache_key(state, "P"), "P|T");
  state.only_compatible = false;
  EXPECT_EQ(versions_cache_key(state, "P"), "P|");
  EXPECT_EQ(installed_key(ContentKind::Modpack, "T", "P"), "pack:P");
  EXPECT_EQ(installed_key(ContentKind::Mod, "T", "P"), "T:P");
  EXPECT_EQ(installed_key(ContentKind::Shader, std::nullopt, "P"), ":P");
}

TEST(ModsInstallTargets, eligible_profiles_by_kind) {
  const std::vector<Profile> profiles{profile("a", Loader::Vanilla, "1"), profile("b", Loader::Fabric, "1"),
                                      profile("c", Loader::NeoForge, "1")};
  auto ids = [](const std::vector<Profile> &list) {
    std::vector<std::string> out;
    for (const Profile &p : list) out.push_back(p.id);
    return out;
  };
  EXPECT_EQ(ids(eligible_profiles(profiles, ContentKind::Mod)), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(ids(eligible_profiles(profiles, ContentKind::Modpack)), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(ids(eligible_profiles(profiles, ContentKind::DataPack)), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(ModsVersionsTable, cells) {
  EXPECT_EQ(version_type_letter("beta"), "B");
  EXPECT_EQ(version_type_letter("alpha"), "A");
  EXPECT_EQ(version_type_letter("release"), "R");
  EXPECT_EQ(version_type_letter("Beta"), "R");
  EXPECT_EQ(game_versions_cell({"1.20.4", "1.20.3", "1.20.2", "1.20.1", "1.20"}), "1.20.4, 1.20.3, 1.20.2 +2");
  EXPECT_EQ(game_versions_cell({"1.20.4", "1.20.3", "1.20.2"}), "1.20.4, 1.20.3, 1.20.2");
  EXPECT_EQ(game_versions_cell({}), "");
  const std::vector<VersionEntry> versions{{"26.3", "release", "", ""},
                                           {"26.3-pre1", "snapshot", "", ""},
                                           {"1.8.9", "release", "", ""},
                                           {"b1.7", "old_beta", "", ""}};
  EXPECT_EQ(release_version_list(versions), (std::vector<std::string>{"26.3", "1.8.9"}));
  EXPECT_TRUE(release_version_list({}).empty());
}

} // namespace
} // namespace ke::test
