// The Mods page on a windowless App against the fake catalogue: searches and
// their replies, the versions tab's list states, install controls and the
// requests they lead to.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <ranges>
#include <thread>

#include "config/paths.hpp"
#include "headless.hpp"
#include "i18n/i18n.hpp"
#include "mods/requests.hpp"
#include "support/fake_catalogue.hpp"
#include "support/fake_server.hpp"
#include "ui/mods/mods.hpp"

namespace ke::test {
namespace {

using ui::App;

// The server, its routing and the catalogue are declared in that order so that each is built
// before the one that uses it; the App is optional so that SetUp creates it after the catalogue is
// filled.
struct ModsPage : HeadlessFrames {
  FakeServer fake;
  ScopedFakeRouting routed{fake};
  FakeCatalogue catalogue{fake};
  std::optional<App> app;

  void SetUp() override {
    // The base class creates the UI context first; English is set so that the status and notice
    // texts checked below match.
    HeadlessFrames::SetUp();
    set_language("en");
    catalogue.add_defaults();
    app.emplace(App::create({}));
    app->page = ui::Page::Mods;
  }
  void TearDown() override {
    // The App is destroyed before the base class tears down the UI context and fonts it drew with.
    app.reset();
    HeadlessFrames::TearDown();
  }

  // Draws frames (each applies the messages that arrived) until the condition
  // holds; bounded.
  template <class Pred> bool until(Pred pred) {
    // At most 1000 rounds with a 5 ms pause each, so a condition that never holds fails after
    // about five seconds plus frame time.
    for (int i = 0; i < 1000; ++i) {
      frames(*app, 1);
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // Counts the requests the fake server recorded for that host and path.
  std::size_t searches() const { return fake.count("api.modrinth.com", "/v2/search"); }
  std::size_t categories() const { return fake.count("api.modrinth.com", "/v2/tag/category"); }
  Profile fabric_profile() {
    Profile p = Profile::create();
    p.name = "Fabric 1.20.1";
    p.mc_version = "1.20.1";
    p.loader = Loader::Fabric;
    // The profile is stored in the App, so the page can target it by id.
    app->upsert_profile(p);
    return p;
  }
};

TEST_F(ModsPage, the_first_frame_searches_and_the_reply_fills_the_results) {
  frames(*app, 1);
  // The first frame starts search generation 1; the reply only arrives by message in later frames.
  EXPECT_TRUE(app->mods.searching);
  EXPECT_EQ(app->mods.search_generation, 1u);
  // The categories come from a job of their own, which may end after the search.
  ASSERT_TRUE(until([&] { return !app->mods.searching && categories() > 0; }));
  EXPECT_FALSE(app->mods.results.empty());
  EXPECT_EQ(app->mods.result_total, app->mods.results.size());
  EXPECT_EQ(searches(), 1u);
  const auto requests = fake.requests();
  // The first recorded search must ask for relevance order from offset 0.
  auto search = std::ranges::find(requests, "/v2/search", &RecordedRequest::path);
  ASSERT_NE(search, requests.end());
  EXPECT_NE(search->query.find("index=relevance"), std::string::npos) << search->query;
  EXPECT_NE(search->query.find("offset=0"), std::string::npos) << search->query;
  // Categories of (Modrinth, Mod) once; icons asked for by address.
  EXPECT_EQ(categories(), 1u);
  EXPECT_GT(app->web_images.size(), 0u);
  // More frames without any change must not start another search.
  frames(*app, 3);
  EXPECT_EQ(searches(), 1u);
}

TEST_F(ModsPage, clicks_in_the_filter_column_search_again_with_the_choice) {
  ASSERT_TRUE(until([&] { return !app->mods.searching && categories() > 0; }));
  frames(*app, 2);
  // Where the controls sit in a 1180 x 760 window (as the real-input flow clicks them).
  const ImVec2 fabric(291, 337), any_loader(291, 299), storage(291, 663);
  const auto click = [&](ImVec2 at) {
    ImGuiIO &io = ImGui::GetIO();
    io.MousePos = at;
    // The pointer moves one frame before the press so the control is hovered when the button goes
    // down.
    frames(*app, 1);
    io.MouseDown[0] = true;
    frames(*app, 1);
    io.MouseDown[0] = false;
    frames(*app, 1);
  };
  const auto last_search = [&] {
    const auto requests = fake.requests();
    // Searches the requests from the newest end, so the query belongs to the search the last click
    // caused.
    auto it = std::ranges::find(requests | std::views::reverse, "/v2/search", &RecordedRequest::path);
    return it == requests.rend() ? std::string() : it->query;
  };
  struct Step {
    const char *what;
    ImVec2 at;
    std::optional<Loader> loader;
    std::vector<std::string> categories;
    const char *in_query;
    const char *not_in_query;
  };
  // The steps depend on one another: Storage is ticked while Fabric stays chosen, then unticked,
  // then Any loader removes the loader; %3A is the URL-encoded colon.
  for (const Step &step : {
           Step{"Fabric", fabric, Loader::Fabric, {}, "categories%3Afabric", "storage"},
           Step{"Storage ticked", storage, Loader::Fabric, {"storage"}, "categories%3Astorage", nullptr},
           Step{"Storage unticked", storage, Loader::Fabric, {}, "categories%3Afabric", "storage"},
           Step{"Any loader", any_loader, std::nullopt, {}, "project_type", "fabric"},
       }) {
    SCOPED_TRACE(step.what);
    const std::size_t before = searches();
    click(step.at);
    EXPECT_EQ(app->mods.loader_filter, step.loader);
    EXPECT_EQ(app->mods.selected_categories, step.categories);
    // Each click leads to exactly one new search.
    ASSERT_TRUE(until([&] { return !app->mods.searching && searches() == before + 1; }));
    const std::string query = last_search();
    EXPECT_NE(query.find(step.in_query), std::string::npos) << query;
    if (step.not_in_query) EXPECT_EQ(query.find(step.not_in_query), std::string::npos) << query;
  }
}

TEST_F(ModsPage, data_packs_go_to_a_world_of_the_target_that_still_exists) {
  namespace fs = std::filesystem;
  const Profile target = fabric_profile();
  const fs::path saves = profile_game_dir(target.id) / "saves";
  for (const char *world : {"Zoo", "alpha"}) fs::create_directories(saves / world);
  app->mods.kind = ContentKind::DataPack;
  app->mods.target_profile = target.id;

  frames(*app, 1);
  // With no world chosen, the first frame picks "Zoo".
  EXPECT_EQ(app->mods.target_world, "Zoo");
  app->mods.target_world = "alpha";
  // A chosen world that still exists is kept from frame to frame.
  frames(*app, 1);
  EXPECT_EQ(app->mods.target_world, "alpha");
  // A world deleted meanwhile gives way to the first one left.
  fs::remove_all(saves / "alpha");
  frames(*app, 1);
  EXPECT_EQ(app->mods.target_world, "Zoo");
}

TEST_F(ModsPage, older_replies_are_dropped_and_any_failure_ends_searching) {
  ui::start_mods_search(*app);
  ui::start_mods_search(*app);
  const std::uint64_t current = app->mods.search_generation;
  // A reply for the previous generation is ignored: the results stay as they were and searching
  // stays on.
  app->apply(msg::SearchResults{current - 1, {ProjectHit{.id = "old"}}, 1});
  EXPECT_TRUE(app->mods.searching);
  EXPECT_TRUE(app->mods.results.empty() || app->mods.results.front().id != "old");
  // A failure from any search ends searching and shows an error notice.
  app->apply(msg::Failed{"older search failed"});
  EXPECT_FALSE(app->mods.searching);
  ASSERT_TRUE(app->notice);
  EXPECT_TRUE(app->notice->is_error);
  // A reply for the current generation is still applied after the failure.
  app->apply(msg::SearchResults{current, {ProjectHit{.id = "new"}}, 41});
  ASSERT_EQ(app->mods.results.size(), 1u);
  EXPECT_EQ(app->mods.results.front().id, "new");
  EXPECT_EQ(app->mods.result_total, 41u);
}

TEST_F(ModsPage, other_pages_send_the_user_here_and_a_deleted_target_is_forgotten) {
  const Profile target = fabric_profile();
  app->mods.project_versions_cache["x|"] = {};
  app->mods.searched_once = true;
  app->page = ui::Page::Profiles;
  // Besides switching page, target and kind, this clears the versions cache and searched_once, so
  // the next frame searches anew.
  ui::show_mods_for(*app, target.id, ContentKind::Shader);
  EXPECT_EQ(app->page, ui::Page::Mods);
  EXPECT_EQ(app->mods.target_profile, target.id);
  EXPECT_EQ(app->mods.kind, ContentKind::Shader);
  EXPECT_TRUE(app->mods.project_versions_cache.empty());
  EXPECT_FALSE(app->mods.searched_once);
  frames(*app, 1);
  EXPECT_TRUE(app->mods.searched_once);

  ui::show_mods_for(*app, std::nullopt, ContentKind::Modpack);
  EXPECT_EQ(app->mods.target_profile, std::nullopt);
  app->mods.target_profile = target.id;
  app->mods.target_world = "A";
  // Only a matching profile id clears the target, and it clears the chosen world along with it.
  ui::forget_mods_target(*app, "another");
  EXPECT_EQ(app->mods.target_profile, target.id);
  ui::forget_mods_target(*app, target.id);
  EXPECT_EQ(app->mods.target_profile, std::nullopt);
  EXPECT_EQ(app->mods.target_world, std::nullopt);
}

TEST_F(ModsPage, the_versions_tab_tells_requested_received_empty_and_failed_apart) {
  const Profile target = fabric_profile();
  app->mods.target_profile = target.id;
  auto open = [&](std::string id) {
    ui::ensure_project_page(*app, ProjectHit{.id = std::move(id), .title = "P"});
    app->mods.detail_tab = DetailTab::Versions;
  };
  // Received with versions.
  open(std::string(FakeCatalogue::kModrinthMod));
  // Version lists are cached under "<project>|<profile id>".
  const std::string key = std::string(FakeCatalogue::kModrinthMod) + "|" + target.id;
  frames(*app, 1);
  ASSERT_TRUE(app->mods.project_versions_cache.contains(key));
  // The entry exists as soon as the request goes out, with received still false.
  EXPECT_FALSE(app->mods.project_versions_cache[key].received);
  ASSERT_TRUE(until([&] { return app->mods.project_versions_cache[key].received; }));
  EXPECT_FALSE(app->mods.project_versions_cache[key].versions.empty());

  // Received empty: a state of its own, not a request in flight.
  open(std::string(FakeCatalogue::kModrinthShader));
  // Under the Mod kind the shader project's list comes back empty, and the entry is marked
  // received even though it has no versions.
  app->mods.kind = ContentKind::Mod;
  const std::string shader_key = std::string(FakeCatalogue::kModrinthShader) + "|" + target.id;
  ASSERT_TRUE(until([&] { return app->mods.project_versions_cache[shader_key].received; }));

  // Failed: the placeholder goes and the list is asked for again only when the
  // tab is opened anew.
  open("absent");
  const std::string absent_key = "absent|" + target.id;
  ASSERT_TRUE(until([&] { return app->mods.failed_versions_keys.contains(absent_key); }));
  // On failure the key is recorded and the placeholder entry removed; the unchanged request count
  // over the next five frames shows it is not fetched again.
  EXPECT_FALSE(app->mods.project_versions_cache.contains(absent_key));
  const std::size_t asked = fake.count("api.modrinth.com", "/v2/project/absent/version");
  frames(*app, 5);
  EXPECT_EQ(fake.count("api.modrinth.com", "/v2/project/absent/version"), asked);
  open("absent");
  frames(*app, 1);
  // Opening the project again puts the placeholder back.
  EXPECT_TRUE(app->mods.project_versions_cache.contains(absent_key));
}

TEST_F(ModsPage, a_table_install_puts_the_jar_into_the_target_and_makes_it_the_target) {
  const Profile target = fabric_profile();
  // The list is fetched directly from the fake catalogue to get a real version entry to install.
  auto versions = project_versions(CatalogSource::Modrinth, FakeCatalogue::kModrinthLib, "1.20.1", Loader::Fabric, "");
  ASSERT_TRUE(versions && !versions->empty());
  // A placeholder entry that the install must clear.
  app->mods.project_versions_cache["x|"] = {};
  ui::start_install_job(*app, target, versions->front());
  // The job is busy at once, with a status naming the file and the profile.
  EXPECT_TRUE(app->busy);
  EXPECT_EQ(app->status_text, "Installing " + versions->front().file_name + " into Fabric 1.20.1…");
  ASSERT_TRUE(until([&] { return !app->busy; }));
  EXPECT_EQ(app->mods.target_profile, target.id);
  EXPECT_TRUE(app->mods.project_versions_cache.empty());
  // The jar lands in the target profile's mods folder, and the profile becomes the page's target.
  EXPECT_TRUE(std::filesystem::exists(profile_mods_dir(target.id) / versions->front().file_name));
  ASSERT_TRUE(app->notice);
  EXPECT_FALSE(app->notice->is_error) << app->notice->text;
  // A table install marks nothing as installed.
  EXPECT_TRUE(app->mods.installed_projects.empty());
}

TEST_F(ModsPage, a_modpack_becomes_a_profile_and_is_marked_installed) {
  const std::size_t before = app->profiles.size();
  ProjectHit pack{.id = std::string(FakeCatalogue::kModrinthModpack), .title = "Kelvane Pack"};
  app->mods.kind = ContentKind::Modpack;
  ui::start_modpack_install_job(*app, pack, std::nullopt);
  EXPECT_EQ(app->status_text, "Installing modpack Kelvane Pack…");
  ASSERT_TRUE(until([&] { return !app->busy; }));
  // The new profile is appended last; the notice text is printed if the install failed.
  ASSERT_EQ(app->profiles.size(), before + 1) << (app->notice ? app->notice->text : "");
  EXPECT_EQ(app->profiles.back().modpack, "Modrinth: Kelvane Pack");
  // Installed modpacks are recorded under "pack:" followed by the project id.
  EXPECT_TRUE(app->mods.installed_projects.contains("pack:" + pack.id));
  ASSERT_TRUE(app->notice);
  EXPECT_EQ(app->notice->text, "Modpack Kelvane Pack installed. You can find it under Profiles.");
}

TEST_F(ModsPage, the_reload_button_writes_the_one_byte_request) {
  const Profile target = fabric_profile();
  ASSERT_TRUE(ui::write_reload_request(target));
  EXPECT_EQ(read_text(profile_game_dir(target.id) / "kelvane" / "relaunch-request"), "1");
  // Writing twice still leaves the single byte "1" in the file.
  ASSERT_TRUE(ui::write_reload_request(target));
  EXPECT_EQ(read_text(profile_game_dir(target.id) / "kelvane" / "relaunch-request"), "1");
}

TEST_F(ModsPage, the_start_page_mods_detail_opens_the_first_hit) {
  // The fixture's App is destroyed first because App::create reads KE_START_PAGE, which is set on
  // the next line for this test only.
  app.reset();
  ScopedEnv detail("KE_START_PAGE", "mods-detail");
  app.emplace(App::create({}));
  EXPECT_EQ(app->page, ui::Page::Mods);
  ASSERT_TRUE(until([&] { return app->mods.open_project.has_value(); }));
  // The first search hit is opened on its description tab, and its page data is then cached under
  // its id.
  EXPECT_EQ(app->mods.open_project->id, app->mods.results.front().id);
  EXPECT_EQ(app->mods.detail_tab, DetailTab::Description);
  ASSERT_TRUE(until([&] { return app->mods.project_page_cache.contains(app->mods.open_project->id); }));
  frames(*app, 3);
}

} // namespace
} // namespace ke::test
