// Detection and the import jobs' autofix against the fake catalogue: jars in a
// mods folder identified by hash on both catalogues.
#include <gtest/gtest.h>

#include "autofix/jars.hpp"
#include "config/paths.hpp"
#include "i18n/i18n.hpp"
#include "import/detect.hpp"
#include "import/jobs.hpp"
#include "recorded_link.hpp"
#include "support/catalogue_lookups.hpp"
#include "support/fake_catalogue.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;
using test::FakeCatalogue;
using test::FakeVersion;
using test::write_text;

using Detected = std::optional<std::pair<std::string, Loader>>;

// Members are built in declaration order, so the routing guard exists before the catalogue that
// posts to the fake server. The constructor body runs only after every member is built, catalogue
// included.
class Detection : public ::testing::Test {
protected:
  Detection() {
    // English is set so the Done texts compared below match word for word.
    set_language("en");
    test::serve_hash_lookups(catalogue, curseforge_fingerprint);
  }

  // A Modrinth version whose jar carries no loader descriptor of its own.
  FakeVersion version(const std::string &project, std::vector<std::string> games, std::vector<std::string> loaders) {
    // The jar is a zip holding only a readme, so any loader detected for it comes from the
    // catalogue listing and never from a descriptor inside the jar.
    catalogue.add_project({.id = project, .slug = project});
    return catalogue.add_version({.project_id = project,
                                  .game_versions = std::move(games),
                                  .loaders = std::move(loaders),
                                  .file_name = project + ".jar",
                                  .body = test::build_zip({{"readme.txt", project}})});
  }
  void put(const fs::path &folder, const FakeVersion &v, const std::string &name = "") {
    // An empty name keeps the version's own file name. Any other name, such as one ending in
    // ".disabled", gets the same bytes, so the hash would still match.
    write_text(folder / (name.empty() ? v.file_name : name), v.body);
  }
  // An instance folder holding the version's jar in its mods.
  ImportCandidate instance_with(const std::string &name, const FakeVersion &v) {
    // The candidate's other fields stay at their defaults, which leaves game version and loader
    // for the import to detect.
    put(dir.path() / name / "mods", v);
    ImportCandidate c;
    c.name = name;
    c.folder = dir.path() / name;
    return c;
  }
  static std::string fabric_jar(const std::string &id) {
    // This jar's hash is in neither catalogue, but it carries a Fabric descriptor that detection
    // can read.
    return test::build_zip({{"fabric.mod.json", R"({"id":")" + id + R"("})"}});
  }

  test::TempHome home;
  test::TempDir dir;
  test::FakeServer fake;
  test::ScopedFakeRouting routed{fake};
  FakeCatalogue catalogue{fake};
};

// Traced numbers for the last two cases. Forge-a and forge-b give 1.20.1 a count of 2 and 1.20.2 a
// count of 1, and the three unknown Fabric jars outweigh Forge's 2. Adding "both" ties 1.20.1 and
// 1.20.2 at 2 each, so the higher 1.20.2 wins, and Forge's 2 beats Fabric's 1. The descriptors in
// unknown jars add weight only once some jar is identified; alone they give nothing.
TEST_F(Detection, cases_of_identified_and_unknown_jars) {
  const FakeVersion forge_a = version("forge-a", {"1.20.1"}, {"forge"});
  const FakeVersion forge_b = version("forge-b", {"1.20.1", "1.20.2"}, {"forge"});
  const FakeVersion both = version("both", {"1.20.2", "24w14a"}, {"fabric", "quilt"});
  const FakeVersion snapshot = version("snap", {"24w14a"}, {"neoforge"});

  struct Case {
    const char *what;
    std::function<void(const fs::path &)> fill;
    Detected expected;
  } cases[] = {
      {"missing folder", [](const fs::path &) {}, std::nullopt},
      {"only disabled jars", [&](const fs::path &m) { put(m, forge_a, "forge-a.jar.disabled"); }, std::nullopt},
      {"unknown jars, even with a loader", [&](const fs::path &m) { write_text(m / "mine.jar", fabric_jar("mine")); },
       std::nullopt},
      {"only snapshots listed", [&](const fs::path &m) { put(m, snapshot); }, std::nullopt},
      {"three Fabric jars outweigh two Forge versions",
       [&](const fs::path &m) {
         put(m, forge_a);
         put(m, forge_b);
         for (const char *id : {"f1", "f2", "f3"}) write_text(m / (std::string(id) + ".jar"), fabric_jar(id));
       },
       Detected{{"1.20.1", Loader::Fabric}}},
      {"equal game version counts take the higher",
       [&](const fs::path &m) {
         put(m, forge_a);
         put(m, forge_b);
         put(m, both);
       },
       Detected{{"1.20.2", Loader::Forge}}},
  };
  // Each case gets its own numbered folder, so jars from earlier cases never reach later ones.
  int n = 0;
  for (const Case &c : cases) {
    const fs::path mods = dir.path() / std::to_string(n++) / "mods";
    // The first case depends on its folder not existing at all.
    if (std::string_view(c.what) != "missing folder") fs::create_directories(mods);
    c.fill(mods);
    EXPECT_EQ(detect_version_and_loader(mods, ""), c.expected) << c.what;
  }
  EXPECT_TRUE(catalogue.faults().empty());
}

// Counts the messages that hold alternative M.
template <class M> std::size_t count_of(const std::vector<AppMsg> &messages) {
  return std::ranges::count_if(messages, [](const AppMsg &m) { return std::holds_alternative<M>(m); });
}

TEST_F(Detection, an_instance_without_version_or_loader_is_detected_and_its_fitting_mods_kept) {
  const ImportCandidate c = instance_with("Detected", version("fits", {"1.20.1"}, {"fabric"}));
  test::RecordedLink l;
  import_job(l.link, {c, "", true, true});
  auto messages = l.drain();
  ASSERT_FALSE(messages.empty());
  const auto *done = std::get_if<msg::Done>(&messages.back());
  ASSERT_TRUE(done) << "last message is not Done";
  EXPECT_EQ(done->text, "Detected imported (1.20.1 · Fabric)");
  EXPECT_EQ(count_of<msg::AutofixFinished>(messages), 0u);
  EXPECT_GT(count_of<msg::Status>(messages), 0u); // the autofix ran
  const Profile *saved = nullptr;
  for (const auto &m : messages)
    if (auto *p = std::get_if<msg::ProfileSaved>(&m)) saved = &p->profile;
  ASSERT_TRUE(saved);
  EXPECT_TRUE(fs::exists(profile_mods_dir(saved->id) / "fits.jar"));
}

TEST_F(Detection, the_autofix_reports_a_mod_that_does_not_fit) {
  // "old" lists only 1.16.5, so it does not fit the declared 1.20.1 Fabric. The autofix reports it
  // exactly once, and Done is still the last message.
  ImportCandidate c = instance_with("Known", version("old", {"1.16.5"}, {"fabric"}));
  c.game_version = "1.20.1";
  c.loader = Loader::Fabric;
  test::RecordedLink l;
  import_job(l.link, {c, "", true, true});
  auto messages = l.drain();
  ASSERT_EQ(count_of<msg::AutofixFinished>(messages), 1u);
  EXPECT_TRUE(std::holds_alternative<msg::Done>(messages.back()));

  // With the autofix switched off nothing but the import happens.
  import_job(l.link, {c, "", true, false});
  // The same candidate, run with the autofix field false, must post neither AutofixFinished nor
  // any Status message.
  messages = l.drain();
  EXPECT_EQ(count_of<msg::AutofixFinished>(messages), 0u);
  EXPECT_EQ(count_of<msg::Status>(messages), 0u);
}

} // namespace
} // namespace ke
