// What job messages do to the application state (no window needed).
#include <gtest/gtest.h>
#include <unistd.h>

#include "config/home.hpp"
#include "ui/shell/app.hpp"

namespace ke::test {
namespace {

using ui::App;

// Members are initialised in order, so App::create runs with the fresh config folder and with both
// start variables unset.
struct Shell {
  ConfigHome home;
  ScopedEnv page{"KE_START_PAGE", std::nullopt};
  ScopedEnv profile{"KE_PROFILE", std::nullopt};
  App app = App::create({});
};

// Only the uuid varies, which is what tells the accounts apart in the tests below.
Account account(std::string uuid) {
  Account a;
  a.name = "Steve";
  a.uuid = std::move(uuid);
  a.access_token = "token";
  a.refresh_token = "refresh";
  return a;
}

TEST(Messages, done_without_text_ends_the_busy_state_but_keeps_the_notice) {
  Shell s;
  JobLink link = s.app.begin_busy_job("Working");
  s.app.launching = true;
  s.app.progress = 0.4f;
  s.app.device_code_prompt = DeviceCode{};
  s.app.info_notice("Earlier");
  // Posting through the link changes nothing until drain_messages applies the queue.
  link.post(msg::Done{std::nullopt});
  s.app.drain_messages();
  // Done with no text clears every busy-related field: busy, launching, status, progress and the
  // device code prompt; the info notice set earlier survives.
  EXPECT_FALSE(s.app.busy);
  EXPECT_FALSE(s.app.launching);
  EXPECT_EQ(s.app.status_text, "");
  EXPECT_EQ(s.app.progress, std::nullopt);
  EXPECT_FALSE(s.app.device_code_prompt);
  ASSERT_TRUE(s.app.notice);
  EXPECT_EQ(s.app.notice->text, "Earlier");
}

TEST(Messages, failed_then_done_in_one_frame_keeps_the_error_notice) {
  Shell s;
  JobLink link = s.app.begin_busy_job("Working");
  link.post(msg::Failed{"Network down"});
  // Both messages are applied in one drain, and the later Done must not replace or clear the error
  // notice from Failed.
  link.post(msg::Done{std::nullopt});
  s.app.drain_messages();
  ASSERT_TRUE(s.app.notice);
  EXPECT_TRUE(s.app.notice->is_error);
  EXPECT_EQ(s.app.notice->text, "Network down");
  // No frame is drawn in this test, and shown_at stays 0.0.
  EXPECT_EQ(s.app.notice->shown_at, 0.0);
}

TEST(Messages, a_lookup_job_failure_leaves_another_jobs_busy_state_alone) {
  Shell s;
  JobLink launch = s.app.begin_busy_job("Preparing");
  s.app.launching = true;
  s.app.launching_profile = "abc";
  s.app.device_code_prompt = DeviceCode{};
  // A link from job_link() belongs to no busy job, so its failure adds an error notice but leaves
  // the launch's busy state, status and prompt in place.
  s.app.job_link().post(msg::Failed{"Version list unavailable"});
  s.app.drain_messages();
  EXPECT_TRUE(s.app.busy);
  EXPECT_TRUE(s.app.launching);
  EXPECT_EQ(s.app.launching_profile, "abc");
  EXPECT_TRUE(s.app.device_code_prompt);
  EXPECT_EQ(s.app.status_text, "Preparing");
  ASSERT_TRUE(s.app.notice);
  EXPECT_TRUE(s.app.notice->is_error);

  // A failure from the launch's own link is what ends busy and launching.
  launch.post(msg::Failed{"Cancelled"});
  s.app.drain_messages();
  EXPECT_FALSE(s.app.busy);
  EXPECT_FALSE(s.app.launching);
}

TEST(Messages, an_earlier_busy_job_cannot_end_a_later_one) {
  Shell s;
  JobLink first = s.app.begin_busy_job("Importing");
  JobLink second = s.app.begin_busy_job("Preparing");
  // The first job's Done is ignored for the busy state because a later job started; its text does
  // not replace the status "Preparing".
  first.post(msg::Done{"Imported"});
  s.app.drain_messages();
  EXPECT_TRUE(s.app.busy);
  EXPECT_EQ(s.app.status_text, "Preparing");
  second.post(msg::Done{std::nullopt});
  s.app.drain_messages();
  EXPECT_FALSE(s.app.busy);
}

TEST(Messages, account_updates_are_stored_unless_the_user_signed_out_since) {
  Shell s;
  s.app.job_link().post(msg::AccountUpdated{account("u1")});
  s.app.drain_messages();
  ASSERT_TRUE(s.app.account);
  EXPECT_EQ(s.app.account->uuid, "u1");
  // Storing an account also writes account.json.
  EXPECT_TRUE(std::filesystem::exists(s.home.file("account.json")));

  // This link is taken before log_out, and everything posted through it afterwards is dropped: the
  // account, the game profile and the file stay gone.
  JobLink refresh = s.app.job_link();
  s.app.log_out();
  EXPECT_FALSE(std::filesystem::exists(s.home.file("account.json")));
  refresh.post(msg::AccountUpdated{account("u1")});
  refresh.post(msg::McProfileLoaded{McProfile{"u1", "Steve", {}, {}}});
  s.app.drain_messages();
  EXPECT_FALSE(s.app.account);
  EXPECT_FALSE(s.app.mc_profile);
  EXPECT_FALSE(std::filesystem::exists(s.home.file("account.json")));

  // A link taken after log_out is honoured again.
  s.app.job_link().post(msg::AccountUpdated{account("u2")});
  s.app.drain_messages();
  ASSERT_TRUE(s.app.account);
  EXPECT_EQ(s.app.account->uuid, "u2");
}

TEST(Messages, game_log_keeps_between_4001_and_5000_lines_newest_last) {
  Shell s;
  s.app.running_games.push_back(RunningGame{"p", {}, nullptr, 3});
  JobLink link = s.app.job_link();
  // 12000 lines are applied in one drain; the log is cut back whenever it grows too long, so its
  // size ends between 4001 and 5000 with the newest line last.
  for (int i = 0; i < 12000; ++i) link.post(msg::GameLog{3, std::to_string(i)});
  // Id 99 matches no running game, so this line is dropped; log.back() is still "11999".
  link.post(msg::GameLog{99, "nobody's"});
  s.app.drain_messages();
  const auto &log = s.app.running_games[0].log;
  EXPECT_GE(log.size(), 4001u);
  EXPECT_LE(log.size(), 5000u);
  EXPECT_EQ(log.back(), "11999");
}

TEST(Messages, a_full_log_of_5000_lines_becomes_4001) {
  Shell s;
  // 5000 lines plus one more: the log is cut to 4000, then "new" is appended, giving 4001.
  s.app.running_games.push_back(RunningGame{"p", std::vector<std::string>(5000, "x"), nullptr, 1});
  s.app.apply(msg::GameLog{1, "new"});
  EXPECT_EQ(s.app.running_games[0].log.size(), 4001u);
  EXPECT_EQ(s.app.running_games[0].log.back(), "new");
}

TEST(Messages, game_started_marks_its_run_and_ignores_pruned_ones) {
  Shell s;
  s.app.running_games.push_back(RunningGame{"p", {}, nullptr, 2});
  s.app.running_games[0].stopped_by_user = true;
  // Id 7 matches no entry, so nothing changes.
  s.app.apply(msg::GameStarted{7});
  EXPECT_FALSE(s.app.running_games[0].running);
  // The matching id sets running, clears stopped_by_user and records a start time.
  s.app.apply(msg::GameStarted{2});
  EXPECT_TRUE(s.app.running_games[0].running);
  EXPECT_FALSE(s.app.running_games[0].stopped_by_user);
  EXPECT_GT(s.app.running_games[0].started_at_ms, 0u);
}

TEST(Messages, profile_saved_replaces_in_place_or_appends_and_saves_both_files) {
  Shell s;
  ASSERT_GE(s.app.profiles.size(), 2u);
  Profile changed = s.app.profiles[0];
  changed.name = "Renamed";
  // settings.json is removed first, so its presence afterwards proves that ProfileSaved writes it.
  std::filesystem::remove(s.home.file("settings.json"));
  s.app.apply(msg::ProfileSaved{changed});
  EXPECT_EQ(s.app.profiles[0].name, "Renamed");
  EXPECT_TRUE(std::filesystem::exists(s.home.file("settings.json")));
  EXPECT_TRUE(std::filesystem::exists(s.home.file("profiles.json")));
  std::size_t count = s.app.profiles.size();
  // A fresh profile has an id not yet in the list, so it is appended rather than replacing an
  // entry.
  s.app.apply(msg::ProfileSaved{Profile::create()});
  EXPECT_EQ(s.app.profiles.size(), count + 1);
}

TEST(Messages, plain_values_land_in_their_fields) {
  Shell s;
  s.app.apply(msg::Status{"Downloading"});
  s.app.apply(msg::Progress{0.3f});
  s.app.apply(msg::SelectProfile{"abc"});
  s.app.apply(msg::LoaderVersions{Loader::Fabric, "26.3", {"0.1"}});
  // A second reply for the same loader and game version replaces the cached list instead of
  // merging it.
  s.app.apply(msg::LoaderVersions{Loader::Fabric, "26.3", {"0.2", "0.1"}});
  s.app.apply(msg::GameVersions{{VersionEntry{"26.3", "release", "", ""}}});
  EXPECT_EQ(s.app.status_text, "Downloading");
  EXPECT_EQ(s.app.progress, 0.3f);
  EXPECT_EQ(s.app.selected_profile, "abc");
  EXPECT_EQ((s.app.loader_versions_cache[{Loader::Fabric, "26.3"}]), (std::vector<std::string>{"0.2", "0.1"}));
  ASSERT_EQ(s.app.game_versions.size(), 1u);
  s.app.apply(msg::Progress{std::nullopt});
  EXPECT_EQ(s.app.progress, std::nullopt);
}

TEST(Messages, mods_installed_announces_the_names) {
  Shell s;
  s.app.apply(msg::ModsInstalled{"p", {"Sodium", "Lithium"}});
  ASSERT_TRUE(s.app.notice);
  EXPECT_FALSE(s.app.notice->is_error);
  // The names are joined with ", " after "Installed: ".
  EXPECT_EQ(s.app.notice->text, "Installed: Sodium, Lithium");
}

TEST(AppState, on_exit_writes_settings_and_profiles) {
  Shell s;
  std::filesystem::remove(s.home.file("settings.json"));
  std::filesystem::remove(s.home.file("profiles.json"));
  s.app.on_exit();
  EXPECT_TRUE(std::filesystem::exists(s.home.file("settings.json")));
  EXPECT_TRUE(std::filesystem::exists(s.home.file("profiles.json")));
}

TEST(AppState, the_start_removes_temporaries_that_killed_saves_left) {
  ConfigHome home;
  // Written by a process that has ended (a process id past the system's range).
  write_text(home.file(".settings.json.99999999.7.0.tmp"), "{");
  // This file carries the test's own process id, whose process is alive, so it is kept.
  write_text(home.file(".profiles.json." + std::to_string(::getpid()) + ".7.0.tmp"), "[");
  App app = App::create({});
  EXPECT_FALSE(std::filesystem::exists(home.file(".settings.json.99999999.7.0.tmp")));
  EXPECT_TRUE(std::filesystem::exists(home.file(".profiles.json." + std::to_string(::getpid()) + ".7.0.tmp")));
}

TEST(AppState, start_page_comes_from_its_exact_name) {
  struct Case {
    std::optional<std::string_view> value;
    ui::Page page;
  };
  const Case cases[] = {{std::nullopt, ui::Page::Play},
                        {"profiles", ui::Page::Profiles},
                        {"mods", ui::Page::Mods},
                        {"mods-detail", ui::Page::Mods},
                        {"Mods", ui::Page::Play},
                        {"recap", ui::Page::Recap},
                        {"clips", ui::Page::Clips},
                        {"crashes", ui::Page::Crashes},
                        {"settings", ui::Page::Settings},
                        {"settings ", ui::Page::Play},
                        {"", ui::Page::Play}};
  // Names match exactly and are case-sensitive: "Mods", a trailing space and the empty string fall
  // back to Play, as does an unset variable; "mods-detail" also opens Mods.
  for (const Case &c : cases) EXPECT_EQ(ui::start_page_from(c.value), c.page) << (c.value ? *c.value : "unset");
}

TEST(AppState, clear_colour_is_premultiplied_dark_grey) {
  auto c = App::clear_color();
  // Premultiplied means the red value is already scaled by alpha: 0.0353 ≈ 0.05 × 0.7059.
  EXPECT_NEAR(c[0], 0.0353, 1e-4);
  EXPECT_NEAR(c[3], 0.7059, 1e-4);
}

TEST(Messages, the_wardrobe_takes_the_worn_skin_model_and_forgets_a_previous_accounts_skin) {
  Shell s;
  s.app.job_link().post(msg::AccountUpdated{account("u1")});
  McProfile profile;
  // Only the ACTIVE skin counts, and its model "SLIM" in upper case still sets account_slim; the
  // inactive "classic" entry is ignored.
  profile.skins = {{"u", "INACTIVE", "classic"}, {"u", "ACTIVE", "SLIM"}};
  s.app.job_link().post(msg::McProfileLoaded{profile});
  s.app.drain_messages();
  EXPECT_TRUE(s.app.wardrobe.account_slim);

  s.app.wardrobe.current_skin_png = "skin of u1";
  s.app.wardrobe.current_skin = WardrobeTexture{};
  // Switching to another account clears the skin bytes, the texture and the slim flag.
  s.app.job_link().post(msg::AccountUpdated{account("u2")});
  s.app.drain_messages();
  EXPECT_FALSE(s.app.wardrobe.current_skin_png) << "another account's skin is never uploaded or saved";
  EXPECT_FALSE(s.app.wardrobe.current_skin);
  EXPECT_FALSE(s.app.wardrobe.account_slim);

  s.app.wardrobe.current_skin_png = "skin of u2";
  s.app.wardrobe.account_slim = true;
  // Signing out clears the skin bytes and the slim flag as well.
  s.app.log_out();
  EXPECT_FALSE(s.app.wardrobe.current_skin_png);
  EXPECT_FALSE(s.app.wardrobe.account_slim);
}

} // namespace
} // namespace ke::test
