/*
 * Tests Forge and NeoForge installs that go through their installer jars. The fake Maven serves a
 * prebuilt test jar, chosen by behaviour mode, together with a .sha1 file. install_loader checks
 * the jar against that digest, downloads it or reuses the copy under installers/, runs it with the
 * given Java and reports the version folder it produced. Status messages collect in `statuses`. A
 * silent run that yields no version is followed by a second run in the installer's window. Further
 * tests cover cancelling, bad checksums, reuse of a cached jar, launcher_profiles.json and the
 * folder matching of find_loader_version_folder.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "core/hash.hpp"
#include "game/loaders/loaders.hpp"
#include "i18n/i18n.hpp"
#include "net/endpoints.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"

namespace ke::test {
namespace {

namespace fs = std::filesystem;

const fs::path kJava = KE_JAVA;
const fs::path kFakeInstallers = KE_FAKE_INSTALLER_DIR;
// The launcher_profiles.json text an install is expected to write into a home that has none.
constexpr std::string_view kLauncherProfiles = R"({"profiles":{},"selectedProfile":"","clientToken":""})";

// Where the fake Maven serves an installer, by loader and version.
struct Artifact {
  Loader loader;
  std::string version;
  std::string_view host;
  std::string path;
};

// Mirrors the Maven layout that installer_url builds: group folders, then the version folder, then
// forge-<version>-installer.jar.
Artifact forge(std::string version) {
  return {Loader::Forge, version, endpoints::forge_maven_host,
          "/net/minecraftforge/forge/" + version + "/forge-" + version + "-installer.jar"};
}

// Same layout as forge(), under the releases repository and the neoforged group.
Artifact neoforge(std::string version) {
  return {Loader::NeoForge, version, endpoints::neoforge_maven_host,
          "/releases/net/neoforged/neoforge/" + version + "/neoforge-" + version + "-installer.jar"};
}

class LoaderInstaller : public ::testing::Test {
protected:
  // Expected status texts are English, so the language is set before each test.
  LoaderInstaller() { set_language("en"); }

  // Publishes the fake installer of the given behaviour with its checksum file.
  std::string publish(const Artifact &a, std::string_view mode) {
    auto jar = read_text(kFakeInstallers / (std::string(mode) + ".jar"));
    fake.file(a.host, a.path, jar);
    // By default the digest matches the jar, so the checksum check passes. Tests that need a bad
    // or missing checksum overwrite this .sha1 entry afterwards.
    fake.file(a.host, a.path + ".sha1", sha1_hex(jar));
    return jar;
  }

  // Routes status messages into `statuses`, so tests can compare the exact sequence of messages
  // shown.
  Result<std::string> install(const Artifact &a, const std::atomic<bool> *cancel = nullptr) {
    return install_loader(
        a.loader, "ignored", a.version, kJava, [this](const std::string &s) { statuses.push_back(s); }, cancel);
  }

  fs::path installer_file(const Artifact &a) const {
    // The cached jar keeps the last segment of its address, e.g.
    // home/installers/forge-1.20.1-47.2.0-installer.jar.
    return home.path() / "installers" / a.path.substr(a.path.rfind('/') + 1);
  }

  TempHome home;
  FakeServer fake;
  ScopedFakeRouting routed{fake};
  std::vector<std::string> statuses;
  // The second message, shown before the window run. The home path appears verbatim so the user
  // can pick that exact folder.
  static std::string window_status(const fs::path &home) {
    return "The installer has no silent mode. In its window, choose \"Install client\" and the folder " +
           home.string() + ".";
  }
};

TEST_F(LoaderInstaller, SilentRunThenWindowRunGiveTheNewVersionFolder) {
  struct Case {
    Artifact artifact;
    std::string mode;
    std::optional<std::string> id; // none: the install fails
    bool window_run;
  };
  // Each mode names a test jar. "ok" yields the version on the silent run, "exit1" exits with code
  // 1 in silent mode, and "nothing" creates no version in either run.
  const Case cases[] = {
      {forge("1.20.1-47.2.0"), "ok", "1.20.1-forge-47.2.0", false},
      // The fake refuses a switch that is not its own, so a wrong one would show the window.
      {neoforge("21.1.77"), "ok", "neoforge-21.1.77", false},
      // A silent run that ends normally with code 1 still leads to the window.
      {forge("1.20.1-47.2.0"), "exit1", "1.20.1-forge-47.2.0", true},
      {neoforge("21.1.77"), "nothing", std::nullopt, true},
  };
  for (const auto &c : cases) {
    // Each case installs into its own fresh home, and expectations use fresh.path(). A version
    // folder left by an earlier case therefore cannot satisfy a later one.
    TempHome fresh;
    statuses.clear();
    publish(c.artifact, c.mode);
    auto id = install(c.artifact);
    const auto name = std::string(loader_name(c.artifact.loader));
    std::vector<std::string> expected{"Running the " + name + " installer…"};
    // Only cases whose silent run produced nothing add the window-run message after the "Running"
    // one.
    if (c.window_run) expected.push_back(window_status(fresh.path()));
    EXPECT_EQ(statuses, expected) << c.mode;
    // The profiles file is expected even in the "nothing" case, where the install fails.
    EXPECT_EQ(read_text(fresh.path() / "launcher_profiles.json"), kLauncherProfiles);
    if (c.id) {
      ASSERT_TRUE(id) << c.mode << ": " << id.error().to_string();
      EXPECT_EQ(*id, *c.id);
      EXPECT_TRUE(fs::exists(fresh.path() / "versions" / *id / (*id + ".json")));
    } else {
      ASSERT_FALSE(id) << c.mode;
      EXPECT_EQ(id.error().to_string(), name + " installer did not create a version");
    }
  }
}

TEST_F(LoaderInstaller, NothingCreatedFindsAnExistingFolderByVersionKey) {
  auto a = forge("1.20.1-47.2.0");
  // The "nothing" jar creates no folder, so success here must come from the folders made
  // beforehand. The fabric folder contains the key "47.2.0" but not the loader's name, so it is
  // skipped.
  publish(a, "nothing");
  fs::create_directories(home.path() / "versions" / "1.20.1-forge-47.2.0");
  fs::create_directories(home.path() / "versions" / "1.20.1-fabric-47.2.0");
  auto id = install(a);
  ASSERT_TRUE(id) << id.error().to_string();
  EXPECT_EQ(*id, "1.20.1-forge-47.2.0");
  // Both the silent run and the window run happen before the existing folder is taken.
  EXPECT_EQ(statuses.size(), 2u);
}

TEST_F(LoaderInstaller, CancelEndsARunningInstaller) {
  auto a = forge("1.20.1-47.2.0");
  publish(a, "hang");
  std::atomic<bool> cancel{false};
  // The flag goes up once the installer is about to run, as a user's click would.
  auto id = install_loader(
      a.loader, "1.20.1", a.version, kJava,
      [&](const std::string &s) {
        statuses.push_back(s);
        // Raising the flag inside the status callback means it goes up only after the installer
        // was announced. Cancel therefore has to stop a process already running the "hang" jar,
        // not merely prevent a start.
        cancel = true;
      },
      &cancel);
  ASSERT_FALSE(id);
  EXPECT_TRUE(id.error().is_cancelled()) << id.error().to_string();
  // No window run follows a cancel.
  EXPECT_EQ(statuses, (std::vector<std::string>{"Running the Forge installer…"}));
}

TEST_F(LoaderInstaller, ChecksumMismatchIsRefusedAndNothingRuns) {
  auto a = forge("1.20.1-47.2.0");
  publish(a, "ok");
  fake.file(a.host, a.path + ".sha1", sha1_hex("another installer"));
  auto id = install(a);
  ASSERT_FALSE(id);
  EXPECT_NE(id.error().to_string().find("hash mismatch"), std::string::npos) << id.error().to_string();
  // The mismatching download is not kept in installers/.
  EXPECT_FALSE(fs::exists(installer_file(a)));
  EXPECT_TRUE(statuses.empty());
  EXPECT_FALSE(fs::exists(home.path() / "versions" / "1.20.1-forge-47.2.0"));
}

TEST_F(LoaderInstaller, MissingOrMalformedChecksumIsRefused) {
  auto a = forge("1.20.1-47.2.0");
  publish(a, "ok");
  // An empty body, plain text, and 39 hex digits (one short of a SHA-1's 40) must each be refused.
  for (std::string body : {"", "not a digest", "0123456789abcdef0123456789abcdef0123456"}) {
    fake.file(a.host, a.path + ".sha1", body);
    auto id = install(a);
    ASSERT_FALSE(id) << body;
  }
  // A 404 on the checksum turns into an error prefixed "installer checksum".
  fake.on(a.host, a.path + ".sha1", [](const RecordedRequest &) { return FakeReply::status_only(404); });
  auto id = install(a);
  ASSERT_FALSE(id);
  EXPECT_EQ(id.error().to_string(),
            "installer checksum: GET " + FakeServer::url(a.host, a.path) + ".sha1 -> 404 Not Found");
  // The jar was never requested, in the loop either, so the checksum is fetched and checked before
  // any download.
  EXPECT_EQ(fake.count(a.host, a.path), 0u);
  EXPECT_FALSE(fs::exists(installer_file(a)));
}

TEST_F(LoaderInstaller, ChecksumWithFileNameIsAccepted) {
  auto a = neoforge("21.1.77");
  auto jar = publish(a, "ok");
  // A line with the digest, two spaces and the file name, as sha1sum prints it, is accepted as
  // well.
  fake.file(a.host, a.path + ".sha1", sha1_hex(jar) + "  neoforge-21.1.77-installer.jar\n");
  auto id = install(a);
  ASSERT_TRUE(id) << id.error().to_string();
}

TEST_F(LoaderInstaller, PresentValidInstallerIsNotFetchedAgain) {
  auto a = forge("1.20.1-47.2.0");
  auto jar = publish(a, "ok");
  // A cached jar that matches the digest leaves only the .sha1 request; the jar itself is not
  // downloaded.
  write_text(installer_file(a), jar);
  auto id = install(a);
  ASSERT_TRUE(id) << id.error().to_string();
  EXPECT_EQ(fake.count(a.host, a.path), 0u);
  EXPECT_EQ(fake.count(a.host, a.path + ".sha1"), 1u);
}

TEST_F(LoaderInstaller, PresentTamperedInstallerIsReplacedBeforeItRuns) {
  auto a = forge("1.20.1-47.2.0");
  auto jar = publish(a, "ok");
  // The cached bytes do not match the served digest, so the jar is downloaded again and overwrites
  // them.
  write_text(installer_file(a), "tampered");
  auto id = install(a);
  ASSERT_TRUE(id) << id.error().to_string();
  EXPECT_EQ(fake.count(a.host, a.path), 1u);
  EXPECT_EQ(read_text(installer_file(a)), jar);
}

TEST_F(LoaderInstaller, ACachedInstallerThatPassedItsCheckInstallsWithTheRepositoryUnreachable) {
  auto a = forge("1.20.1-47.2.0");
  auto jar = publish(a, "ok");
  // This first install fetches the .sha1 once and leaves a jar in installers/ that passed its
  // check.
  ASSERT_TRUE(install(a));
  fs::remove_all(home.path() / "versions");
  const std::size_t before = fake.requests().size();
  for (const std::string &path : {a.path, a.path + ".sha1"})
    fake.on(a.host, path, [](const RecordedRequest &) { return FakeReply::status_only(503); });
  auto id = install(a);
  ASSERT_TRUE(id) << id.error().to_string();
  EXPECT_EQ(*id, "1.20.1-forge-47.2.0");
  EXPECT_EQ(fake.requests().size(), before);

  // A cached copy that changed after its check is checked against the repository again.
  fs::remove_all(home.path() / "versions");
  write_text(installer_file(a), "changed");
  // Serves the files again, replacing the 503 handlers. The .sha1 total of 2 is one fetch from the
  // first install and one from this install; the unreachable run made none.
  publish(a, "ok");
  ASSERT_TRUE(install(a));
  EXPECT_EQ(fake.count(a.host, a.path + ".sha1"), 2u);
  EXPECT_EQ(read_text(installer_file(a)), jar);
}

TEST_F(LoaderInstaller, ExistingLauncherProfilesIsLeftUntouched) {
  auto a = forge("1.20.1-47.2.0");
  publish(a, "ok");
  // A profiles file that already exists keeps its own content, even though it lacks the keys of
  // kLauncherProfiles.
  write_text(home.path() / "launcher_profiles.json", R"({"profiles":{"mine":{}}})");
  ASSERT_TRUE(install(a));
  EXPECT_EQ(read_text(home.path() / "launcher_profiles.json"), R"({"profiles":{"mine":{}}})");
}

TEST_F(LoaderInstaller, JavaThatCannotStartIsAnError) {
  auto a = forge("1.20.1-47.2.0");
  publish(a, "ok");
  // A Java path that does not exist inside the home folder, with no status callback. The failure
  // must be an ordinary error, not a cancel.
  auto id = install_loader(a.loader, "1.20.1", a.version, home.path() / "no-java", nullptr);
  ASSERT_FALSE(id);
  EXPECT_FALSE(id.error().is_cancelled());
}

TEST(FindLoaderVersionFolder, MatchesKeyAndLoaderName) {
  struct Case {
    std::set<std::string> folders;
    std::string key;
    Loader loader;
    std::optional<std::string> found;
  };
  // A folder matches when it contains the key, compared case-sensitively, and the loader's name,
  // compared ignoring case. With Loader::Forge, "neoforge-21.1.77" matches because "forge" occurs
  // inside "neoforge". An empty folder set finds nothing.
  const Case cases[] = {
      {{"1.20.1", "1.20.1-forge-47.2.0"}, "47.2.0", Loader::Forge, "1.20.1-forge-47.2.0"},
      {{"1.20.1-Forge-47.2.0"}, "47.2.0", Loader::Forge, "1.20.1-Forge-47.2.0"},
      {{"1.20.1-forge-47.2.0"}, "47.2.1", Loader::Forge, std::nullopt},
      {{"neoforge-21.1.77"}, "21.1.77", Loader::Forge, "neoforge-21.1.77"},
      {{"1.20.1-forge-47.2.0"}, "47.2.0", Loader::NeoForge, std::nullopt},
      // The key is case-sensitive; the loader name is not.
      {{"neoforge-21.1.77-BETA"}, "beta", Loader::NeoForge, std::nullopt},
      {{}, "47.2.0", Loader::Forge, std::nullopt},
  };
  for (const auto &c : cases) EXPECT_EQ(find_loader_version_folder(c.folders, c.key, c.loader), c.found) << c.key;
}

} // namespace
} // namespace ke::test
