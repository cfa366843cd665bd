/*
 * Checks the pure helpers behind the mods page by building a ModsPageState or a few Profile values
 * by hand, calling one helper and comparing its result, with no network or UI involved.
 * build_search_query decides which game version and loader a search uses from the kind and the
 * target profile. The pager and key helpers turn counts and ids into page indices and into cache
 * and installed-set keys. The filter, install and reload helpers choose which controls the page
 * shows, and install_control and set_only_compatible work through the same keys that installed_key
 * and versions_cache_key build.
 */
#include "mods/page_state.hpp"

#include <gtest/gtest.h>

namespace ke::test {
namespace {

// Builds a Profile with only id, loader and game version set; every other field keeps its default.
Profile profile(std::string id, Loader loader, std::string version) {
  Profile p;
  p.id = std::move(id);
  p.loader = loader;
  p.mc_version = std::move(version);
  return p;
}

// A target that names an existing profile replaces the state's version and loader filters with
// that profile's for mods. Data packs take only its version and force Vanilla, modpacks ignore the
// target, and shaders ignore the loader filter. Text, categories and page pass through unchanged
// in every case.
TEST(ModsSearchQuery, target_profile_or_explicit_filters_by_kind) {
  const std::vector<Profile> profiles{profile("fab", Loader::Fabric, "26.3"), profile("van", Loader::Vanilla, "1.8.9")};
  struct Case {
    ContentKind kind;
    std::optional<std::string> target;
    std::optional<std::string> expected_version;
    Loader expected_loader;
  };
  // For example {Mod, "gone"} names no profile in the list, so it falls back to the state filters
  // 1.20.1 and Forge, just as having no target does.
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

// Pages hold 20 results: 21 results need 2 pages, zero results still give one page, and 10000 give
// 500.
TEST(ModsPager, page_counts_and_indices) {
  EXPECT_EQ(result_page_count(0), 1u);
  EXPECT_EQ(result_page_count(20), 1u);
  EXPECT_EQ(result_page_count(21), 2u);
  EXPECT_EQ(result_page_count(10000), 500u);
  struct Case {
    std::uint64_t pages, current;
    std::vector<std::uint64_t> indices;
  };
  // The pager shows the first and last page plus the pages within two of the current one, merged
  // without repeats: current 5 of 10 gives 3 to 7 with 0 and 9. A current page past the end, as 12
  // of 5, leaves just the two ends, and a single page yields only 0.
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

// A versions key is the project, a bar and the target, but the target is dropped when there is
// none or when only_compatible is off. A fresh state has only_compatible on, because setting a
// target alone changes the key. Modpack installed keys use a pack prefix whatever the target;
// other kinds use the target, empty when there is none, then a colon.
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

// Mods and modpacks need a profile with a mod loader, so the Vanilla one is left out; data packs
// fit any profile. Input order is kept.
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

// The type letter match is case sensitive, so "Beta" falls through to R like any unknown type. The
// versions cell shows three versions and counts the rest as +N, five giving +2. The release list
// keeps only entries whose type is exactly release, in order.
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

// filter_sections looks only at the state, not at any profile list, so a target naming no profile
// ("gone") hides the loader and version filters just like a real one. Modpacks never show the
// target section; shaders never show the loader filter.
TEST(ModsFilters, sections_by_kind_and_target) {
  struct Case {
    ContentKind kind;
    std::optional<std::string> target;
    bool target_section, loader, game_version;
  };
  const Case cases[] = {
      {ContentKind::Mod, std::nullopt, true, true, true},      {ContentKind::Mod, "T", true, false, false},
      {ContentKind::Mod, "gone", true, false, false},          {ContentKind::Modpack, "T", false, true, true},
      {ContentKind::Modpack, std::nullopt, false, true, true}, {ContentKind::Shader, std::nullopt, true, false, true},
      {ContentKind::DataPack, "T", true, false, false},
  };
  for (const Case &c : cases) {
    ModsPageState state;
    state.kind = c.kind;
    state.target_profile = c.target;
    const FilterSections s = filter_sections(state);
    EXPECT_EQ(s.target, c.target_section) << static_cast<int>(c.kind) << c.target.value_or("-");
    EXPECT_EQ(s.loader, c.loader) << static_cast<int>(c.kind) << c.target.value_or("-");
    EXPECT_EQ(s.game_version, c.game_version) << static_cast<int>(c.kind) << c.target.value_or("-");
  }
}

// Ticking an already ticked category adds nothing, re-ticking after unticking appends it at the
// end, and unticking removes every copy, as the hand-made duplicate list shows.
TEST(ModsFilters, a_category_ticked_twice_is_listed_once) {
  ModsPageState state;
  toggle_category(state, "magic", true);
  toggle_category(state, "tech", true);
  toggle_category(state, "magic", false);
  toggle_category(state, "magic", true);
  EXPECT_EQ(state.selected_categories, (std::vector<std::string>{"tech", "magic"}));
  state.selected_categories = {"x", "x"};
  toggle_category(state, "x", false);
  EXPECT_TRUE(state.selected_categories.empty());
}

// The button needs tamsor or client_mods on the profile, the first flag true and the second flag
// false; each later call flips one of these conditions.
TEST(ModsFilters, the_reload_button_needs_a_running_companion_game_and_an_open_launcher) {
  Profile p = profile("t", Loader::Fabric, "26.3");
  EXPECT_FALSE(shows_reload_button(p, true, false));
  p.tamsor = true;
  EXPECT_TRUE(shows_reload_button(p, true, false));
  EXPECT_FALSE(shows_reload_button(p, false, false));
  EXPECT_FALSE(shows_reload_button(p, true, true));
  p.tamsor = false;
  p.client_mods = true;
  EXPECT_TRUE(shows_reload_button(p, true, false));
}

// Changing the setting drops the cached list under the project's key for the new setting, so that
// list is fetched again, and the failed mark goes too. Entries for the other setting and for other
// projects stay. With target T, turning it off evicts "P|" and turning it on evicts "P|T".
TEST(ModsVersionsTab, the_checkbox_asks_again_for_the_list_of_its_new_setting) {
  ModsPageState state;
  state.target_profile = "T";
  state.project_versions_cache = {{"P|", {true, {}}}, {"P|T", {true, {}}}, {"Q|", {true, {}}}};
  state.failed_versions_keys = {"P|"};
  set_only_compatible(state, "P", false);
  EXPECT_FALSE(state.project_versions_cache.contains("P|"));
  EXPECT_TRUE(state.project_versions_cache.contains("P|T"));
  EXPECT_TRUE(state.failed_versions_keys.empty());
  set_only_compatible(state, "P", true);
  EXPECT_FALSE(state.project_versions_cache.contains("P|T"));
  EXPECT_TRUE(state.project_versions_cache.contains("Q|"));
}

// A project found in installed_projects under its installed_key is Installed. Otherwise a mod with
// an existing target installs directly, a mod with a missing target or no target opens a profile
// menu, and a modpack installs as a pack. With no target the key is ":P", so "fab:P" does not
// count.
TEST(ModsInstallControls, which_control_a_project_gets) {
  const std::vector<Profile> profiles{profile("fab", Loader::Fabric, "1.20.1")};
  struct Case {
    ContentKind kind;
    std::optional<std::string> target;
    std::set<std::string> installed;
    InstallControl control;
  };
  const Case cases[] = {
      {ContentKind::Mod, "fab", {"fab:P"}, InstallControl::Installed},
      {ContentKind::Mod, "fab", {}, InstallControl::TargetDirect},
      {ContentKind::Mod, "gone", {}, InstallControl::ProfileMenu},
      {ContentKind::Mod, std::nullopt, {"fab:P"}, InstallControl::ProfileMenu},
      {ContentKind::Shader, std::nullopt, {":P"}, InstallControl::Installed},
      {ContentKind::Modpack, std::nullopt, {}, InstallControl::PackDirect},
      {ContentKind::Modpack, "fab", {"pack:P"}, InstallControl::Installed},
  };
  for (const Case &c : cases) {
    ModsPageState state;
    state.kind = c.kind;
    state.target_profile = c.target;
    state.installed_projects = c.installed;
    EXPECT_EQ(install_control(state, profiles, "P"), c.control) << static_cast<int>(c.kind) << c.target.value_or("-");
  }
}

} // namespace
} // namespace ke::test
