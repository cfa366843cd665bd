/*
 * Runs run_autofix end to end on a temporary home, with fake Modrinth and CurseForge services. The
 * fixture sets up a Fabric 1.20.1 profile, and each test puts catalogue files into its mods
 * folder, runs the pass, and checks three things: the returned report, the files left in mods and
 * in mods_backup, and the progress messages. FakeCatalogue serves versions through the FakeServer,
 * so a test can also override single routes to make a version list or a download fail. Lists are
 * compared after sorting, so no test depends on the order the pass produces them in.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "autofix/jars.hpp"
#include "autofix/pass.hpp"
#include "config/paths.hpp"
#include "core/files.hpp"
#include "i18n/i18n.hpp"
#include "net/endpoints.hpp"
#include "support/catalogue_lookups.hpp"
#include "support/fake_catalogue.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;
using test::FakeCatalogue;
using test::FakeReply;
using test::FakeVersion;
using test::RecordedRequest;

using Names = std::vector<std::string>;

// Sorts a copy, so report lists and folder listings compare equal whatever order they came in.
Names sorted(Names names) {
  std::ranges::sort(names);
  return names;
}

class AutofixPass : public ::testing::Test {
protected:
  // English is chosen so error texts compare as written. Hash lookups are answered from the
  // catalogue, and the profile gets the loader and game version that every fit check uses.
  AutofixPass() {
    set_language("en");
    test::serve_hash_lookups(catalogue, curseforge_fingerprint);
    profile.loader = Loader::Fabric;
    profile.mc_version = "1.20.1";
    fs::create_directories(mods);
  }

  // A Modrinth project with one version per entry, files named "{id}-{n}.jar".
  FakeVersion version(std::string project, std::string date, std::vector<std::string> game_versions = {"1.20.1"},
                      std::string type = "release", std::vector<std::string> dependencies = {},
                      std::string file_name = "") {
    // The project is added only on first use, so several versions can share it.
    if (std::ranges::none_of(catalogue.projects(), [&](const auto &p) { return p.id == project; }))
      catalogue.add_project({.id = project, .slug = project});
    // The default name joins the project, the first four characters of the date, and the type. For
    // example, stable with 2024-01-01 and beta gives stable-2024-beta.jar.
    if (file_name.empty()) file_name = project + "-" + date.substr(0, 4) + "-" + type + ".jar";
    return catalogue.add_version({.project_id = project,
                                  .version_number = date,
                                  .game_versions = std::move(game_versions),
                                  .loaders = {"fabric"},
                                  .dependencies = std::move(dependencies),
                                  .file_name = std::move(file_name),
                                  .version_type = std::move(type),
                                  .date = std::move(date)});
  }

  // The version's file in the mods folder, under its own name unless given.
  void put(const FakeVersion &v, std::string name = "") {
    // Writes the version's served bytes, so the jar's hashes equal the catalogue file's and the
    // jar is identified.
    test::write_text(mods / (name.empty() ? v.file_name : name), v.body);
  }

  // Progress can be reported from several threads, hence the lock. Every run must succeed and
  // leave the catalogue with no faults. On failure an empty report is returned so the test's later
  // checks still run.
  AutofixReport run(bool keep_compatible = false) {
    Result<AutofixReport> report = run_autofix(profile, keep_compatible, FakeCatalogue::kApiKey,
                                               [this](std::string text, std::optional<float> fraction) {
                                                 std::lock_guard lock(statuses_lock);
                                                 statuses.emplace_back(std::move(text), fraction);
                                               });
    EXPECT_TRUE(report.has_value()) << report.error().to_string();
    EXPECT_TRUE(catalogue.faults().empty());
    return report.value_or(AutofixReport{});
  }

  Names folder(const fs::path &dir) const {
    Names names;
    std::error_code ec;
    // The error_code overload stops a missing folder from throwing; such a folder lists as empty.
    for (const auto &entry : fs::directory_iterator(dir, ec)) names.push_back(entry.path().filename().string());
    return sorted(names);
  }
  // A missing file reads as <missing>, so a failed comparison shows a readable value.
  std::string bytes(const fs::path &file) const { return read_file(file).value_or("<missing>"); }

  test::TempHome home;
  test::FakeServer fake;
  test::ScopedFakeRouting routed{fake};
  FakeCatalogue catalogue{fake};
  Profile profile = Profile::create();
  fs::path mods = profile_mods_dir(profile.id);
  fs::path backup = profile_game_dir(profile.id) / "mods_backup";
  std::mutex statuses_lock;
  std::vector<std::pair<std::string, std::optional<float>>> statuses;
};

// Sets up one case per outcome in a single mods folder. It then checks the report lists, the final
// folder contents, and that every replaced or duplicate file landed in mods_backup. betamod's
// newer release depends on library, which is why library-2024-release.jar is the only added
// dependency.
TEST_F(AutofixPass, each_row_of_the_decision_table) {
  // Fits and nothing newer: ok.
  auto steady = version("steady", "2024-01-01");
  put(steady);
  // A fitting release is not switched to a newer beta.
  auto release = version("stable", "2023-01-01");
  version("stable", "2024-01-01", {"1.20.1"}, "beta");
  put(release);
  // A fitting beta is switched to a newer release, whose dependency comes along.
  version("library", "2024-01-01");
  auto beta = version("betamod", "2023-01-01", {"1.20.1"}, "beta");
  auto released = version("betamod", "2024-02-01", {"1.20.1"}, "release", {"library"});
  put(beta);
  // A newer file with the same bytes is the same file: ok.
  auto same = version("samebytes", "2023-01-01");
  // Added directly so a later-dated version reuses same's bytes and therefore its hashes. The pass
  // must not treat it as an update.
  FakeVersion same_later = catalogue.add_version({.project_id = "samebytes",
                                                  .game_versions = {"1.20.1"},
                                                  .loaders = {"fabric"},
                                                  .file_name = "samebytes-later.jar",
                                                  .body = same.body,
                                                  .date = "2024-06-01"});
  put(same);
  // Does not fit: switched to the best fitting version.
  auto old = version("oldmod", "2022-01-01", {"1.19.4"});
  auto fitting = version("oldmod", "2023-01-01");
  put(old);
  // Does not fit and nothing does: disabled.
  auto stuck = version("stuck", "2022-01-01", {"1.19.4"});
  put(stuck);
  // Two copies of one project: the older one goes to the backup.
  auto dup_old = version("twice", "2023-01-01");
  auto dup_new = version("twice", "2024-01-01");
  put(dup_old);
  put(dup_new);
  // Unknown to both catalogues.
  test::write_text(mods / "homemade.jar", test::build_zip({{"fabric.mod.json", "{}"}}));
  // Disabled jars are not looked at.
  test::write_text(mods / "off.jar.disabled", "x");

  AutofixReport report = run();

  EXPECT_EQ(sorted(report.ok), sorted({steady.file_name, release.file_name, same.file_name, dup_new.file_name}));
  EXPECT_EQ(sorted(report.disabled), Names{stuck.file_name});
  EXPECT_EQ(report.unknown, Names{"homemade.jar"});
  EXPECT_EQ(report.duplicates, Names{dup_old.file_name});
  EXPECT_EQ(report.deps_added, Names{"library-2024-release.jar"});
  EXPECT_TRUE(report.errors.empty()) << report.errors.front();
  std::vector<std::pair<std::string, std::string>> updated = report.updated;
  std::ranges::sort(updated);
  EXPECT_EQ(updated, (std::vector<std::pair<std::string, std::string>>{{beta.file_name, released.file_name},
                                                                       {old.file_name, fitting.file_name}}));

  // An updated mod leaves only its new file, and the stuck mod gets .disabled appended. Unknown
  // and already disabled jars stay as they were.
  EXPECT_EQ(folder(mods), sorted({steady.file_name, release.file_name, released.file_name, same.file_name,
                                  fitting.file_name, stuck.file_name + ".disabled", dup_new.file_name, "homemade.jar",
                                  "off.jar.disabled", "library-2024-release.jar"}));
  EXPECT_EQ(folder(backup), sorted({beta.file_name, old.file_name, dup_old.file_name}));
  EXPECT_EQ(bytes(mods / released.file_name), released.body);
  EXPECT_EQ(bytes(backup / beta.file_name), beta.body);
  (void)same_later;
}

// With keep_compatible set, the fitting beta stays even though a newer release exists. oldmod,
// which does not fit 1.20.1, is still updated.
TEST_F(AutofixPass, keep_compatible_leaves_every_fitting_mod_alone) {
  auto beta = version("betamod", "2023-01-01", {"1.20.1"}, "beta");
  version("betamod", "2024-02-01");
  auto old = version("oldmod", "2022-01-01", {"1.19.4"});
  auto fitting = version("oldmod", "2023-01-01");
  put(beta);
  put(old);
  AutofixReport report = run(true);
  EXPECT_EQ(report.ok, Names{beta.file_name});
  EXPECT_EQ(report.updated, (std::vector<std::pair<std::string, std::string>>{{old.file_name, fitting.file_name}}));
}

// Both updates keep the same file name, so the old file must move to the backup and the new bytes
// must take its place. The nohash project's version list has no SHA-1s, so the pass has to install
// that update without them.
TEST_F(AutofixPass, a_same_named_update_puts_the_new_bytes_in_place_and_the_old_file_in_the_backup) {
  auto old = version("samename", "2022-01-01", {"1.19.4"}, "release", {}, "samename.jar");
  auto fitting = version("samename", "2023-01-01", {"1.20.1"}, "release", {}, "samename.jar");
  auto old_plain = version("nohash", "2022-01-01", {"1.19.4"}, "release", {}, "nohash.jar");
  auto fitting_plain = version("nohash", "2023-01-01", {"1.20.1"}, "release", {}, "nohash.jar");
  // This project's list carries no SHA-1s.
  catalogue.on_modrinth("/project/nohash/version", [this, fitting_plain](const RecordedRequest &) {
    Json v = catalogue.modrinth_version_json(fitting_plain);
    for (Json &file : v["files"]) file["hashes"].erase("sha1");
    return FakeReply::json(to_compact(Json::array({v})));
  });
  put(old);
  put(old_plain);

  AutofixReport report = run();

  EXPECT_TRUE(report.errors.empty()) << report.errors.front();
  std::vector<std::pair<std::string, std::string>> updated = report.updated;
  std::ranges::sort(updated);
  EXPECT_EQ(updated, (std::vector<std::pair<std::string, std::string>>{{"nohash.jar", "nohash.jar"},
                                                                       {"samename.jar", "samename.jar"}}));
  EXPECT_EQ(bytes(mods / "samename.jar"), fitting.body);
  EXPECT_EQ(bytes(backup / "samename.jar"), old.body);
  EXPECT_EQ(bytes(mods / "nohash.jar"), fitting_plain.body);
  EXPECT_EQ(bytes(backup / "nohash.jar"), old_plain.body);
  EXPECT_EQ(folder(mods), (Names{"nohash.jar", "samename.jar"})) << "no temporary file stays";
}

// Each pass writes the pair again. On the second pass, the backup of dup_old's name gets the (2)
// suffix instead of overwriting the first backup.
TEST_F(AutofixPass, a_second_pass_keeps_the_first_backup_of_the_same_name) {
  auto dup_old = version("twice", "2023-01-01");
  auto dup_new = version("twice", "2024-01-01");
  for (int pass = 0; pass < 2; ++pass) {
    put(dup_old);
    put(dup_new);
    EXPECT_EQ(run().duplicates, Names{dup_old.file_name});
  }
  const std::string stem = fs::path(dup_old.file_name).stem().string();
  EXPECT_EQ(folder(backup), sorted({dup_old.file_name, stem + " (2).jar"}));
}

// Expects four failures, each on its own error line: the refused duplicate move, the download that
// returns 500, the ../ file name, and the update whose old file cannot move because mods_backup is
// a file. Each line starts with the file it concerns, and nothing is removed from or added to
// mods.
TEST_F(AutofixPass, failures_are_error_lines_and_the_old_files_stay) {
  // A duplicate whose move is refused: the backup folder's name is taken by a file.
  auto dup_old = version("twice", "2023-01-01");
  auto dup_new = version("twice", "2024-01-01");
  put(dup_old);
  put(dup_new);
  // An update whose download fails.
  auto broken_old = version("broken", "2022-01-01", {"1.19.4"});
  auto broken_new = version("broken", "2023-01-01");
  // The route is the download URL with the CDN origin removed, so only this one file's download
  // fails.
  fake.on(endpoints::modrinth_cdn_host, broken_new.url.substr(std::string("https://cdn.modrinth.com").size()),
          [](const RecordedRequest &) { return FakeReply::status_only(500); });
  put(broken_old);
  // A catalogue file name that is no plain name.
  auto sneaky_old = version("sneaky", "2022-01-01", {"1.19.4"});
  version("sneaky", "2023-01-01", {"1.20.1"}, "release", {}, "../sneaky.jar");
  put(sneaky_old);
  // An update whose download arrives but whose old file cannot be moved aside.
  auto kept_old = version("keptold", "2022-01-01", {"1.19.4"});
  version("keptold", "2023-01-01");
  put(kept_old);
  // Written last, after every put, so a plain file sits where the backup folder should be.
  test::write_text(backup, "not a folder");

  AutofixReport report = run();

  EXPECT_TRUE(report.duplicates.empty());
  EXPECT_TRUE(report.updated.empty());
  ASSERT_EQ(report.errors.size(), 4u);
  Names errors = sorted(report.errors);
  EXPECT_TRUE(errors[0].starts_with(broken_old.file_name + ": ")) << errors[0];
  EXPECT_TRUE(errors[1].starts_with(kept_old.file_name + ": ")) << errors[1];
  EXPECT_EQ(errors[2], sneaky_old.file_name + ": invalid file name");
  EXPECT_TRUE(errors[3].starts_with(dup_old.file_name + ": ")) << errors[3];
  EXPECT_EQ(folder(mods), sorted({dup_old.file_name, dup_new.file_name, broken_old.file_name, sneaky_old.file_name,
                                  kept_old.file_name}))
      << "old files stay, no new or temporary file arrives";
}

// needy fits and stays. Its four dependencies each test a different case. broken-dep's version
// list fails, old-dep has no 1.20.1 version, and already-there's chosen file name is already
// taken. ring-a pulls in ring-b, which points back at both ring-a and needy. Expected: ring-a and
// ring-b are added once each, two error lines appear, ring-a's list is fetched only once so the
// cycle ends, and the existing jar is left untouched.
TEST_F(AutofixPass, dependencies_that_cannot_be_installed_are_reported_and_cycles_end) {
  auto needy =
      version("needy", "2024-01-01", {"1.20.1"}, "release", {"broken-dep", "old-dep", "ring-a", "already-there"});
  // Its chosen file name is taken by a jar no catalogue knows: neither downloaded nor reported.
  version("already-there", "2024-01-01");
  test::write_text(mods / "already-there-2024-release.jar", "someone else's jar");
  version("old-dep", "2020-01-01", {"1.16.5"});
  catalogue.add_project({.id = "broken-dep", .slug = "broken-dep"});
  catalogue.on_modrinth("/project/broken-dep/version",
                        [](const RecordedRequest &) { return FakeReply::status_only(500); });
  version("ring-a", "2024-01-01", {"1.20.1"}, "release", {"ring-b"});
  version("ring-b", "2024-01-01", {"1.20.1"}, "release", {"ring-a", "needy"});
  put(needy);

  AutofixReport report = run();

  EXPECT_EQ(report.ok, Names{needy.file_name});
  EXPECT_EQ(sorted(report.deps_added), sorted({"ring-a-2024-release.jar", "ring-b-2024-release.jar"}));
  Names errors = sorted(report.errors);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_TRUE(errors[0].starts_with(needy.file_name + ": required Modrinth project broken-dep: ")) << errors[0];
  EXPECT_TRUE(errors[1].starts_with(needy.file_name + ": required Modrinth project old-dep: ")) << errors[1];
  EXPECT_EQ(fake.count(endpoints::modrinth_api_host, "/v2/project/ring-a/version"), 1u);
  EXPECT_EQ(bytes(mods / "already-there-2024-release.jar"), "someone else's jar");
}

TEST_F(AutofixPass, a_dependency_without_a_fitting_version_is_reported_in_the_users_language) {
  auto needy = version("needy", "2024-01-01", {"1.20.1"}, "release", {"old-dep"});
  version("old-dep", "2020-01-01", {"1.16.5"});
  put(needy);
  struct Case {
    const char *language;
    std::string line;
  };
  // Both the prefix of the error line and its reason follow the language set before each run.
  const Case cases[] = {
      {"en", needy.file_name + ": required Modrinth project old-dep: No version for Minecraft 1.20.1 / Fabric."},
      {"de", needy.file_name + ": benötigtes Modrinth-Projekt old-dep: Keine Version für Minecraft 1.20.1 / Fabric."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.language);
    set_language(c.language);
    EXPECT_EQ(run().errors, Names{c.line});
  }
  set_language("en");
}

TEST_F(AutofixPass, checking_reports_every_finished_lookup_with_its_fraction) {
  // Seven fitting mods should give seven checking messages, for done from 1 to 7, each with
  // fraction done/7 (for example, 3 of 7 gives about 0.43). The identifying and dependencies
  // messages carry no fraction.
  for (int i = 0; i < 7; ++i) put(version("mod" + std::to_string(i), "2024-01-01"));
  AutofixReport report = run();
  EXPECT_EQ(report.ok.size(), 7u);
  std::lock_guard lock(statuses_lock);
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.front(), std::pair(tr("autofix.identifying"), std::optional<float>()));
  EXPECT_EQ(statuses.back(), std::pair(tr("autofix.dependencies"), std::optional<float>()));
  for (int done = 1; done <= 7; ++done) {
    const auto expected = std::pair(tr_with("autofix.checking", {std::to_string(done), "7"}),
                                    std::optional<float>(static_cast<float>(done) / 7));
    // Counted rather than checked by position, so the test does not depend on the order lookups
    // finish in. Each message must still appear exactly once.
    EXPECT_EQ(std::ranges::count(statuses, expected), 1) << done;
  }
  EXPECT_EQ(tr_with("autofix.checking", {"3", "7"}), "Looking for working versions (3/7)…");
  set_language("de");
  EXPECT_EQ(tr_with("autofix.checking", {"3", "7"}), "Funktionierende Versionen werden gesucht (3/7)…");
  set_language("en");
}

// A folder holding only a disabled jar gives an empty report and no progress messages. A vanilla
// profile fails with no status callback given. Neither run sends a request, and no backup folder
// is created.
TEST_F(AutofixPass, vanilla_and_folders_without_enabled_jars_send_nothing) {
  put(version("steady", "2024-01-01"), "steady.jar.disabled");
  AutofixReport empty = run();
  EXPECT_EQ(empty, AutofixReport{});
  EXPECT_TRUE(statuses.empty());

  put(version("other", "2024-01-01"));
  profile.loader = Loader::Vanilla;
  Result<AutofixReport> vanilla = run_autofix(profile, false, "", nullptr);
  ASSERT_FALSE(vanilla.has_value());
  EXPECT_EQ(vanilla.error().to_string(), "Vanilla profiles have no mods.");
  EXPECT_TRUE(fake.requests().empty());
  EXPECT_FALSE(fs::exists(backup));
}

} // namespace
} // namespace ke
