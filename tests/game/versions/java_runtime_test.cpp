/*
 * Exercises installing a Java runtime into runtimes/<component> under a temporary home, served by
 * the loopback fake. The fixture serves either the mirror's own runtime or, through serve_runtime,
 * a component named odd whose file list each test writes. Progress reports go into one shared
 * vector under a mutex, because one test runs eight installs at once. The tests cover the finished
 * layout, the .ok marker beside the folder that lets a later install skip the network, a rebuild
 * when java or the marker is gone, unknown components, skipped entry kinds, entries and links that
 * lead out of the runtime folder, concurrent installs and cancellation.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <mutex>
#include <thread>

#include "core/hash.hpp"
#include "fixtures.hpp"
#include "game/versions/hosts.hpp"
#include "game/versions/versions.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;

class JavaRuntime : public test::OnFakeMirror {
protected:
  fs::path runtimes = home.path() / "runtimes";
  fs::path base = runtimes / std::string(test::FakeMirror::kRuntime);
  // Guards progress_calls, since the concurrent test reports from several threads through the same
  // callback.
  std::mutex lock;
  std::vector<std::pair<std::size_t, std::size_t>> progress_calls;
  CountProgress progress = [this](std::size_t done, std::size_t total) {
    std::lock_guard guard(lock);
    progress_calls.emplace_back(done, total);
  };

  // Defaults to the mirror's runtime with no cancel flag. The platform argument is left out, and
  // the unknown-component test shows that this resolves to linux.
  Result<fs::path> install(std::string_view component = test::FakeMirror::kRuntime,
                           const std::atomic<bool> *cancel = nullptr) {
    return ensure_java_runtime(component, progress, cancel);
  }

  // Serves a runtime whose manifest holds these files, under the component "odd".
  void serve_runtime(const Json &files) {
    // The manifest maps each relative path to an entry, and the index then points the linux odd
    // component at it by its full fake URL. Both are served again on every call, so a loop can
    // swap the file list between installs.
    const std::string manifest = to_compact(Json{{"files", files}});
    const std::string manifest_url = test::FakeServer::url(game_hosts::kMetaHost, "/v1/packages/odd/manifest.json");
    fake.file(game_hosts::kMetaHost, "/v1/packages/odd/manifest.json", manifest);
    // The index is nested as platform, then component, then a one-element list whose entry holds
    // manifest.url.
    const Json index{{"linux", Json{{"odd", Json::array({Json{{"manifest", Json{{"url", manifest_url}}}}})}}}};
    fake.file(game_hosts::kMetaHost, std::string(game_hosts::kRuntimeIndexPath), to_compact(index));
  }
};

// Looks only at the owner execute bit. stat follows links, so for a link it reports on the target.
bool is_executable(const fs::path &path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IXUSR) != 0;
}

TEST_F(JavaRuntime, installs_files_execute_bits_links_and_the_marker) {
  auto java = install();
  ASSERT_TRUE(java) << java.error().to_string();
  // The path returned is bin/java inside the component folder, and only that file gets the execute
  // bit, while lib/modules does not.
  EXPECT_EQ(*java, base / "bin" / "java");
  EXPECT_EQ(test::read_text(*java), mirror.java_body());
  EXPECT_TRUE(is_executable(*java));
  EXPECT_FALSE(is_executable(base / "lib" / "modules"));
  ASSERT_TRUE(fs::is_symlink(base / "bin" / "libjli.so"));
  // The link keeps the relative target written in the manifest, and reading through it reaches the
  // file in lib.
  EXPECT_EQ(fs::read_symlink(base / "bin" / "libjli.so"), "../lib/libjli.so");
  EXPECT_EQ(test::read_text(base / "bin" / "libjli.so"), "jli library");
  EXPECT_TRUE(fs::is_directory(base / "legal" / "java.base"));
  // The marker is a sibling of the runtime folder, named after the component with .ok added, and
  // it holds the text ok.
  EXPECT_EQ(test::read_text(runtimes / (std::string(test::FakeMirror::kRuntime) + ".ok")), "ok");
  // The mirror runtime produces five progress reports, each against a total of 5.
  EXPECT_EQ(progress_calls.size(), 5u);
  for (const auto &[done, total] : progress_calls) EXPECT_EQ(total, 5u);
}

// With java and the marker both present, the second install makes no request at all, not even for
// the index.
TEST_F(JavaRuntime, an_installed_runtime_needs_no_request) {
  ASSERT_TRUE(install());
  fake.clear_log();
  EXPECT_TRUE(install());
  EXPECT_TRUE(fake.requests().empty());
}

// Removing either java or the marker makes the install fetch the index exactly once. The walk then
// restores the removed file, and java is executable again.
TEST_F(JavaRuntime, a_missing_java_or_marker_walks_again) {
  ASSERT_TRUE(install());
  for (const fs::path removed : {base / "bin" / "java", runtimes / (std::string(test::FakeMirror::kRuntime) + ".ok")}) {
    fs::remove(removed);
    fake.clear_log();
    auto java = install();
    ASSERT_TRUE(java) << java.error().to_string();
    EXPECT_EQ(fake.count(game_hosts::kMetaHost, game_hosts::kRuntimeIndexPath), 1u);
    EXPECT_TRUE(fs::exists(removed));
    EXPECT_TRUE(is_executable(*java));
  }
}

// The error names the platform: linux when none is given, and windows-x64 when kWindowsX64 is
// passed.
TEST_F(JavaRuntime, an_unknown_component_is_named_with_the_platform) {
  auto java = install("jre-unknown");
  ASSERT_FALSE(java);
  EXPECT_EQ(java.error().to_string(), "no Java runtime 'jre-unknown' for linux");
  auto windows = ensure_java_runtime("jre-unknown", progress, nullptr, kWindowsX64);
  EXPECT_EQ(windows.error().to_string(), "no Java runtime 'jre-unknown' for windows-x64");
}

// The real index is served, but the manifests it points to are not. A component it lists therefore
// fails while fetching its manifest, with that path in the error, while a component it lacks fails
// with the not-found message.
TEST_F(JavaRuntime, reads_the_real_runtime_index_for_linux) {
  fake.file(game_hosts::kMetaHost, std::string(game_hosts::kRuntimeIndexPath), test::fixture_text("all.json"));
  // The real index points at the real manifest, which the fake does not have.
  auto java = install("java-runtime-gamma");
  ASSERT_FALSE(java);
  EXPECT_NE(java.error().to_string().find("/v1/packages/71651340afda9fe593026fa7c56b1d9e2dbc1292/manifest.json"),
            std::string::npos)
      << java.error().to_string();
  EXPECT_EQ(install("java-runtime-omega").error().to_string(), "no Java runtime 'java-runtime-omega' for linux");
}

// Only entries of type file that have a raw download are written. An lzma-only file, a socket
// entry and an entry with no type leave nothing behind, and the install still succeeds.
TEST_F(JavaRuntime, ignores_other_types_and_files_without_a_raw_download) {
  const std::string body = "java";
  const std::string url = test::FakeServer::url(game_hosts::kDataHost, "/odd/java");
  fake.file(game_hosts::kDataHost, "/odd/java", body);
  serve_runtime(
      Json{{"bin/java", {{"type", "file"}, {"downloads", {{"raw", {{"url", url}, {"sha1", sha1_hex(body)}}}}}}},
           {"lib/notes", {{"type", "file"}, {"downloads", {{"lzma", {{"url", url}}}}}}},
           {"odd", {{"type", "socket"}}},
           {"none", Json::object()}});
  auto java = install("odd");
  ASSERT_TRUE(java) << java.error().to_string();
  EXPECT_FALSE(fs::exists(runtimes / "odd" / "lib" / "notes"));
  EXPECT_FALSE(fs::exists(runtimes / "odd" / "odd"));
  EXPECT_FALSE(fs::exists(runtimes / "odd" / "none"));
}

// Each manifest either places a file or folder outside the runtime, or makes a link whose target
// climbs out, is absolute or is missing. Every case must fail without writing the marker or
// leaving the link, and nothing may appear at the escaped spots. Component names holding .. or a
// slash are refused as well.
TEST_F(JavaRuntime, refuses_paths_and_links_that_leave_the_runtime) {
  const std::string url = test::FakeServer::url(game_hosts::kDataHost, "/odd/evil");
  fake.file(game_hosts::kDataHost, "/odd/evil", "evil");
  const Json file{{"type", "file"}, {"downloads", {{"raw", {{"url", url}}}}}};
  const Json cases[] = {
      Json{{"../../escaped", file}},
      Json{{"/tmp/escaped", file}},
      Json{{"../escaped-folder", {{"type", "directory"}}}},
      Json{{"bin/passwd", {{"type", "link"}, {"target", "../../../etc/passwd"}}}},
      Json{{"bin/passwd", {{"type", "link"}, {"target", "/etc/passwd"}}}},
      Json{{"bin/nothing", {{"type", "link"}}}},
  };
  for (const Json &files : cases) {
    serve_runtime(files);
    auto java = install("odd");
    EXPECT_FALSE(java) << files.dump();
    EXPECT_FALSE(fs::exists(runtimes / "odd.ok")) << files.dump();
    // symlink_status checks the link itself, so even a link that points nowhere would be caught.
    EXPECT_FALSE(fs::exists(fs::symlink_status(runtimes / "odd" / "bin" / "passwd"))) << files.dump();
  }
  EXPECT_FALSE(fs::exists(home.path() / "escaped"));
  EXPECT_FALSE(fs::exists(runtimes / "escaped"));
  EXPECT_FALSE(fs::exists(runtimes / "escaped-folder"));
  for (std::string component : {"../escape", "a/b", ".."}) EXPECT_FALSE(install(component)) << component;
}

// Every link looks inside on paper, but chained they climb out: s/l is the runtime,
// s/m its parent, s/n the data folder, s/o the folder that holds the data folder.
TEST_F(JavaRuntime, chained_links_never_reach_outside_the_data_folder) {
  // A folder beside the data folder, with a file and a subfolder, is the place the chain could
  // reach through s/o.
  const fs::path sibling = home.path().parent_path() / (home.path().filename().string() + "-sibling");
  fs::create_directories(sibling / "kept");
  test::write_text(sibling / "victim", "precious");
  test::write_text(sibling / "kept" / "inner", "also precious");
  // What the folder beside the data folder holds: names, link targets and bytes.
  auto checksum = [&] {
    std::string all;
    for (const auto &entry : fs::recursive_directory_iterator(sibling)) {
      all += entry.path().string() + "\n";
      if (entry.is_symlink())
        all += "-> " + fs::read_symlink(entry.path()).string() + "\n";
      else if (entry.is_regular_file())
        all += test::read_text(entry.path()) + "\n";
    }
    return sha1_hex(all);
  };
  const std::string before = checksum();

  const std::string url = test::FakeServer::url(game_hosts::kDataHost, "/odd/evil");
  fake.file(game_hosts::kDataHost, "/odd/evil", "evil");
  const Json file{{"type", "file"}, {"downloads", {{"raw", {{"url", url}}}}}};
  auto link = [](std::string target) { return Json{{"type", "link"}, {"target", target}}; };
  // Each case adds one entry to these four links, and the entry's path runs through s/o into the
  // sibling folder.
  const Json chain{{"s/l", link("..")}, {"s/m", link("l/..")}, {"s/n", link("m/..")}, {"s/o", link("n/..")}};
  const std::string out = "s/o/" + sibling.filename().string();
  struct Case {
    std::string name;
    Json extra;
  };
  // In the last case a/c points at the runtime, so a/b, which is defined as c/.., would end at
  // runtimes even though it is listed first.
  const Case cases[] = {
      {"a link over a file outside", {{out + "/victim", link("x")}}},
      {"a file downloaded outside", {{out + "/victim", file}}},
      {"a new file outside", {{out + "/new", file}}},
      {"a folder created outside", {{out + "/kept/made", {{"type", "directory"}}}}},
      {"a link made before the one that redirects it", {{"a/b", link("c/..")}, {"a/c", link("..")}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Json files = chain;
    files.update(c.extra);
    for (int run = 0; run < 2; ++run) { // the second walk meets the links of the first
      serve_runtime(files);
      EXPECT_FALSE(install("odd"));
      EXPECT_FALSE(fs::exists(runtimes / "odd.ok"));
      // After every run the sibling's names, link targets and contents must hash the same as
      // before.
      EXPECT_EQ(checksum(), before);
    }
    // Removing the component folder lets the next case start empty instead of meeting this case's
    // links.
    fs::remove_all(base.parent_path() / "odd");
  }
  fs::remove_all(sibling);
}

// Eight threads install odd at once over 200 links to bin/java. Every install must succeed, every
// link must read back the java body, and lib must hold nothing but the links.
TEST_F(JavaRuntime, installs_of_one_runtime_at_once_all_succeed_and_share_its_links) {
  const std::string body = "java";
  const std::string url = test::FakeServer::url(game_hosts::kDataHost, "/odd/java");
  fake.file(game_hosts::kDataHost, "/odd/java", body);
  Json files{{"bin/java", {{"type", "file"}, {"downloads", {{"raw", {{"url", url}, {"sha1", sha1_hex(body)}}}}}}}};
  // Many links, so that the installs make them at the same moments.
  for (int i = 0; i < 200; ++i)
    files["lib/link" + std::to_string(i)] = Json{{"type", "link"}, {"target", "../bin/java"}};
  serve_runtime(files);
  // Each slot starts as a failure, so a thread that never assigns its result shows up as an error.
  std::vector<Result<fs::path>> results(8, fail("not run"));
  {
    // jthread joins when it is destroyed, so leaving this block waits for all eight installs
    // before the results are read.
    std::vector<std::jthread> installs;
    for (auto &result : results) installs.emplace_back([&] { result = install("odd"); });
  }
  for (const auto &result : results) EXPECT_TRUE(result) << result.error().to_string();
  for (int i = 0; i < 200; ++i)
    EXPECT_EQ(test::read_text(runtimes / "odd" / "lib" / ("link" + std::to_string(i))), body) << i;
  for (const auto &entry : fs::directory_iterator(runtimes / "odd" / "lib"))
    EXPECT_TRUE(entry.path().filename().string().starts_with("link")) << entry.path(); // no temporary left
}

// A flag that is already set before the call stops the install with a cancelled error, and no
// marker is written.
TEST_F(JavaRuntime, cancelling_leaves_no_marker) {
  std::atomic<bool> cancel{true};
  auto java = install(test::FakeMirror::kRuntime, &cancel);
  ASSERT_FALSE(java);
  EXPECT_TRUE(java.error().is_cancelled());
  EXPECT_FALSE(fs::exists(runtimes / (std::string(test::FakeMirror::kRuntime) + ".ok")));
}

} // namespace
} // namespace ke
