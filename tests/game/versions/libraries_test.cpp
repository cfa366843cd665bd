/*
 * Checks how a version document becomes a plan of library downloads. Maven coordinates become
 * repository paths, rules and per-system natives pick the entries, and of several entries with the
 * same group and artifact only the first is kept. Any path outside the libraries folder is
 * dropped. Other tests cover the client jar and the logging configuration, and a last suite plans
 * a loader from the fake mirror, downloads everything with download_all and compares each file
 * with the mirror's bytes.
 */
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "game/versions/hosts.hpp"
#include "game/versions/versions.hpp"
#include "support/temp_dir.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;

// Dots in the group become slashes, followed by artifact, version and
// artifact-version[-classifier].extension. A fifth part is ignored, @ sets the extension with jar
// as the default, and fewer than three parts gives nothing, so a:b:1:c:ignored becomes
// a/b/1/b-1-c.jar.
TEST(MavenPath, builds_the_repository_layout) {
  struct Case {
    std::string coordinate;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"org.ow2.asm:asm:9.6", "org/ow2/asm/asm/9.6/asm-9.6.jar"},
      {"a.b:c:1.0:natives-windows@zip", "a/b/c/1.0/c-1.0-natives-windows.zip"},
      {"a:b:1:c:ignored", "a/b/1/b-1-c.jar"},
      {"net.neoforged:neoforge:21.1.77:universal@jar", "net/neoforged/neoforge/21.1.77/neoforge-21.1.77-universal.jar"},
      {"a:b", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto &c : cases) EXPECT_EQ(maven_path(c.coordinate), c.expected) << c.coordinate;
}

class Libraries : public ::testing::Test {
protected:
  test::TempHome home;
  fs::path libs = home.path() / "libraries";

  // Wraps the given array in a libraries document and plans it for the chosen platform, Linux x64
  // by default.
  std::vector<LibraryFile> plan(const std::string &libraries, const GamePlatform &platform = kLinuxX64) {
    return library_downloads(test::json(R"({"libraries":)" + libraries + "}"), platform);
  }
};

TEST_F(Libraries, keeps_the_first_library_of_each_kind) {
  const std::string doc = R"([{"name":"g:a:1.0"},{"name":"g:a:2.0"},{"name":"g:a:1.0:natives-linux"},
                              {"name":"g:b:1.0","rules":[{"action":"allow","os":{"name":"osx"}}]},{"name":"g:b:2.0"},
                              {},5,{"name":7}])";
  auto files = plan(doc);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].path, libs / "g/a/1.0/a-1.0.jar");
  EXPECT_FALSE(files[0].native);
  EXPECT_EQ(files[1].path, libs / "g/a/1.0/a-1.0-natives-linux.jar");
  EXPECT_TRUE(files[1].native);
  EXPECT_TRUE(files[1].classpath);
  // The refused g:b:1.0 claims nothing, so g:b:2.0 still counts.
  EXPECT_EQ(files[2].path, libs / "g/b/2.0/b-2.0.jar");
  // With neither downloads nor url, the address is the library base followed by the Maven path.
  EXPECT_EQ(files[2].download->url, game_hosts::library_base() + "g/b/2.0/b-2.0.jar");
}

// An artifact's own path beats the Maven path, and its url and sha1 are copied, but an empty
// artifact url means no download. A top-level url is a repository base joined to the Maven path
// with exactly one slash, whether or not it ends in one, and a top-level sha1 is used. An empty
// base leaves only the leading slash.
TEST_F(Libraries, reads_main_artifacts_and_repository_addresses) {
  struct Case {
    std::string library;
    std::string path;
    std::optional<std::string> url; // none: no download
    std::optional<std::string> sha1;
  };
  const Case cases[] = {
      {R"({"name":"g:a:1","downloads":{"artifact":{"path":"x/y.jar","url":"https://h/x/y.jar","sha1":"ab"}}})",
       "x/y.jar", "https://h/x/y.jar", "ab"},
      {R"({"name":"g:a:1","downloads":{"artifact":{"url":"https://h/z.jar"}}})", "g/a/1/a-1.jar", "https://h/z.jar",
       std::nullopt},
      {R"({"name":"g:a:1","downloads":{"artifact":{"path":"x/y.jar","url":""}}})", "x/y.jar", std::nullopt,
       std::nullopt},
      {R"({"name":"g:a:1","url":"https://maven.fabricmc.net"})", "g/a/1/a-1.jar",
       "https://maven.fabricmc.net/g/a/1/a-1.jar", std::nullopt},
      {R"({"name":"g:a:1","url":"https://maven.fabricmc.net/","sha1":"cd"})", "g/a/1/a-1.jar",
       "https://maven.fabricmc.net/g/a/1/a-1.jar", "cd"},
      {R"({"name":"g:a:1","url":""})", "g/a/1/a-1.jar", "/g/a/1/a-1.jar", std::nullopt},
      // "natives" without "downloads" and without "url": a main entry from the library repository.
      {R"({"name":"g:a:1","natives":{"linux":"natives-linux"}})", "g/a/1/a-1.jar",
       game_hosts::library_base() + "g/a/1/a-1.jar", std::nullopt},
  };
  for (const auto &c : cases) {
    auto files = plan("[" + c.library + "]");
    ASSERT_EQ(files.size(), 1u) << c.library;
    EXPECT_EQ(files[0].path, libs / c.path) << c.library;
    EXPECT_TRUE(files[0].classpath);
    ASSERT_EQ(files[0].download.has_value(), c.url.has_value()) << c.library;
    if (c.url) {
      EXPECT_EQ(files[0].download->url, *c.url) << c.library;
      // The download always targets the planned path.
      EXPECT_EQ(files[0].download->dest, files[0].path);
      EXPECT_EQ(files[0].download->sha1, c.sha1) << c.library;
    }
  }
}

// natives maps each system to a classifier, and ${arch} expands to 64 on x64 Windows, giving
// natives-windows-64. The classifier's own path and url are used, and the entry is native but kept
// off the classpath.
TEST_F(Libraries, chooses_native_classifiers_for_the_system) {
  const std::string library =
      R"([{"name":"g:n:1","natives":{"linux":"natives-linux","windows":"natives-windows-${arch}"},
      "downloads":{"classifiers":{
        "natives-linux":{"path":"g/n/1/n-1-natives-linux.jar","url":"https://h/l.jar","sha1":"11"},
        "natives-windows-64":{"path":"g/n/1/n-1-natives-windows-64.jar","url":""}}}}])";
  for (const auto &[platform, rel, url] : {std::tuple{kLinuxX64, "g/n/1/n-1-natives-linux.jar", "https://h/l.jar"},
                                           std::tuple{kWindowsX64, "g/n/1/n-1-natives-windows-64.jar", ""}}) {
    auto files = plan(library, platform);
    ASSERT_EQ(files.size(), 1u) << platform.os_name; // "natives" with "downloads": no main entry
    EXPECT_EQ(files[0].path, libs / rel);
    EXPECT_TRUE(files[0].native);
    EXPECT_FALSE(files[0].classpath);
    ASSERT_TRUE(files[0].download); // a "url" string, even an empty one, makes an item
    EXPECT_EQ(files[0].download->url, url);
  }
  // No classifier for the system, or a classifier without a path: nothing.
  EXPECT_TRUE(plan(R"([{"name":"g:n:1","natives":{"osx":"natives-osx"},"downloads":{}}])").empty());
  EXPECT_TRUE(plan(R"([{"name":"g:n:1","natives":{"linux":"natives-linux"},
                        "downloads":{"classifiers":{"natives-linux":{"url":"https://h/x"}}}}])")
                  .empty());
}

// Refused: artifact paths that climb out, are absolute or climb with backslashes, a coordinate
// made of .. parts, and a native path that climbs out. g:d:.. builds g/d/../d-...jar, which
// normalises to g/d-...jar and so stays.
TEST_F(Libraries, drops_paths_that_leave_the_libraries_folder) {
  const std::string doc = R"([
    {"name":"g:a:1","downloads":{"artifact":{"path":"../../evil.jar","url":"https://h/e"}}},
    {"name":"g:b:1","downloads":{"artifact":{"path":"/etc/evil.jar","url":"https://h/e"}}},
    {"name":"g:c:1","downloads":{"artifact":{"path":"a\\..\\..\\evil.jar","url":"https://h/e"}}},
    {"name":"..:..:..","url":"https://h/"},
    {"name":"g:d:..","url":"https://h/"},
    {"name":"g:n:1","natives":{"linux":"natives-linux"},
     "downloads":{"classifiers":{"natives-linux":{"path":"../../../evil.so","url":"https://h/e"}}}},
    {"name":"g:ok:1","url":"https://h/"}])";
  auto files = plan(doc);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].path, libs / "g/d-...jar"); // a ".." that stays inside is allowed
  EXPECT_EQ(files[1].path, libs / "g/ok/1/ok-1.jar");
  for (const auto &file : files) EXPECT_TRUE(is_inside(libs, file.path)) << file.path;
}

// Counts worked out by hand from the documents: rules, the duplicate filter and
// the "natives" map for each system.
TEST_F(Libraries, plans_real_documents_for_linux_and_windows) {
  struct Case {
    std::string document;
    const GamePlatform &platform;
    std::size_t entries;
    std::vector<std::string> natives; // file names of the native entries, in order
  };
  const Case cases[] = {
      {"1.20.1.json",
       kLinuxX64,
       52,
       {"lwjgl-glfw-3.3.1-natives-linux.jar", "lwjgl-jemalloc-3.3.1-natives-linux.jar",
        "lwjgl-openal-3.3.1-natives-linux.jar", "lwjgl-opengl-3.3.1-natives-linux.jar",
        "lwjgl-stb-3.3.1-natives-linux.jar", "lwjgl-tinyfd-3.3.1-natives-linux.jar", "lwjgl-3.3.1-natives-linux.jar"}},
      {"1.8.9.json",
       kLinuxX64,
       33,
       {"lwjgl-platform-2.9.4-nightly-20150209-natives-linux.jar", "jinput-platform-2.0.5-natives-linux.jar"}},
      {"1.8.9.json",
       kWindowsX64,
       35,
       {"lwjgl-platform-2.9.4-nightly-20150209-natives-windows.jar", "jinput-platform-2.0.5-natives-windows.jar",
        "twitch-platform-6.5-natives-windows-64.jar", "twitch-external-platform-4.5-natives-windows-64.jar"}},
  };
  // Every planned file of the real documents lies inside the libraries folder and has a download
  // aimed at its path with a 40-character sha1. Native file names are collected in plan order, so
  // both the set and the order of natives are checked.
  for (const auto &c : cases) {
    auto files = library_downloads(test::fixture_json(c.document), c.platform);
    EXPECT_EQ(files.size(), c.entries) << c.document << " " << c.platform.os_name;
    std::vector<std::string> natives;
    for (const auto &file : files) {
      EXPECT_TRUE(is_inside(libs, file.path));
      if (file.native) natives.push_back(file.path.filename().string());
      ASSERT_TRUE(file.download) << file.path;
      EXPECT_EQ(file.download->dest, file.path);
      EXPECT_EQ(file.download->sha1.value_or("").size(), 40u) << file.path;
    }
    EXPECT_EQ(natives, c.natives) << c.document << " " << c.platform.os_name;
  }
}

// The jar path takes the jar field when present and id otherwise, under
// versions/<name>/<name>.jar. A download item exists only when downloads.client is present. A name
// that climbs out or holds a slash, or no name at all, makes the call fail.
TEST_F(Libraries, client_jar_uses_jar_then_id) {
  struct Case {
    std::string document;
    std::string name;
    bool item;
  };
  const Case cases[] = {
      {R"({"id":"1.20.1","downloads":{"client":{"url":"https://h/c.jar","sha1":"ab"}}})", "1.20.1", true},
      {R"({"id":"fabric-x","jar":"1.20.1"})", "1.20.1", false},
      {R"({"id":"1.20.1","downloads":{"server":{}}})", "1.20.1", false},
  };
  for (const auto &c : cases) {
    auto jar = client_jar_download(test::json(c.document));
    ASSERT_TRUE(jar) << jar.error().to_string();
    EXPECT_EQ(jar->path, home.path() / "versions" / c.name / (c.name + ".jar"));
    EXPECT_EQ(jar->download.has_value(), c.item) << c.document;
  }
  auto real = client_jar_download(test::fixture_json("1.20.1.json"));
  ASSERT_TRUE(real && real->download);
  EXPECT_EQ(real->download->sha1, "0c3ec587af28e5a785c0b4a7b8a30f9a8f78f838");
  for (std::string document : {R"({"id":"../../x"})", R"({"jar":"a/b","id":"ok"})", R"({})"})
    EXPECT_FALSE(client_jar_download(test::json(document))) << document;
}

// The real document yields the argument with its ${path} placeholder left in place, and a file
// stored under assets/log_configs by its id. A missing logging, client, argument or file url, or
// an id that climbs out, gives nothing.
TEST_F(Libraries, logging_configuration_lands_in_log_configs) {
  auto real = logging_config(test::fixture_json("1.20.1.json"));
  ASSERT_TRUE(real);
  EXPECT_EQ(real->argument, "-Dlog4j.configurationFile=${path}");
  EXPECT_EQ(real->download.dest, home.path() / "assets" / "log_configs" / "client-1.12.xml");
  EXPECT_EQ(real->download.sha1->size(), 40u);
  for (std::string document : {
           R"({})",
           R"({"logging":{}})",
           R"({"logging":{"client":{}}})",
           R"({"logging":{"client":{"argument":"-D${path}","file":{"id":"x.xml"}}}})",
           R"({"logging":{"client":{"file":{"id":"x.xml","url":"https://h/x"}}}})",
           R"({"logging":{"client":{"argument":"-D${path}","file":{"id":"../../x.xml","url":"https://h/x"}}}})",
       })
    EXPECT_FALSE(logging_config(test::json(document))) << document;
}

} // namespace
} // namespace ke

namespace ke {
namespace {

// Runs on the fake mirror, so every download reaches the loopback server.
class LibraryInstall : public test::OnFakeMirror {};

// The loader document is loaded by its id, and its plan also includes the game's libraries, with
// duplicates settled in the loader's favour. All library items, the client jar and the logging
// file are then downloaded together, and each destination must hold exactly what the mirror serves
// at its URL.
TEST_F(LibraryInstall, installs_a_loader_and_its_game_from_the_mirror) {
  auto document = load_version_json(test::FakeMirror::kLoader);
  ASSERT_TRUE(document) << document.error().to_string();
  const auto files = library_downloads(*document);
  std::vector<std::string> names;
  std::vector<DownloadItem> items;
  for (const auto &file : files) {
    // The suffix native marks native entries and the suffix only marks entries left off the
    // classpath, so the expected list shows both flags at a glance.
    names.push_back(file.path.filename().string() + (file.native ? " native" : "") + (file.classpath ? "" : " only"));
    ASSERT_TRUE(file.download);
    items.push_back(*file.download);
  }
  // The loader's alpha 1.1 wins over the game's 1.0; only the Linux natives come along.
  EXPECT_EQ(names, (std::vector<std::string>{"loader-0.1.jar", "alpha-1.1.jar", "beta-2.0.jar",
                                             "glue-1.0-natives-linux.jar native", "sound-1.0.jar",
                                             "sound-1.0-natives-linux.jar native only"}));
  auto jar = client_jar_download(*document);
  ASSERT_TRUE(jar && jar->download);
  const std::string release(test::FakeMirror::kRelease);
  // The jar path uses the release id rather than the loader's own id.
  EXPECT_EQ(jar->path, home.path() / "versions" / release / (release + ".jar"));
  items.push_back(*jar->download);
  auto logging = logging_config(*document);
  ASSERT_TRUE(logging);
  items.push_back(logging->download);

  // The progress callback does nothing, because only the overall result and the files matter here.
  ASSERT_TRUE(download_all(items, FractionProgress([](float) {})));
  for (const auto &item : items) EXPECT_EQ(test::read_text(item.dest), mirror.body_at(item.url)) << item.url;
  EXPECT_EQ(test::read_text(jar->path), mirror.client_jar());
  EXPECT_EQ(logging->download.dest, home.path() / "assets" / "log_configs" / std::string(test::FakeMirror::kLoggingId));
}

} // namespace
} // namespace ke
