/*
 * Tests the full launch job and its preparation step against a fake version "fake-1" and a fake
 * server. The fixture installs the version, builds a launch request whose job link sends messages
 * to a channel, and gives the tests that channel's receiver. A job test runs launch_game_job and
 * collects messages until an exit or an end message. It then checks which messages arrived, their
 * order and their text, including game output with the token masked. The preparation tests call
 * prepare_launch directly with their own reporters to check version choice, the JSON depth limit,
 * and eight concurrent installs of one release into a single data folder.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "config/paths.hpp"
#include "core/hash.hpp"
#include "core/json.hpp"
#include "game/launch/launch_job.hpp"
#include "game/loaders/loaders.hpp"
#include "support/fake_launch.hpp"
#include "support/fake_mirror.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"

namespace ke::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The token the fake account carries. It must never appear unmasked in game output.
constexpr const char *kToken = kFakeAccessToken;

// A data folder holding a small version "fake-1" whose main class is the fake
// game, and a launch request for it. Every outside host answers 404.
struct LaunchJobFixture {
  TempHome home;
  FakeServer fake;
  // Routes outside requests to the fake server for the fixture's lifetime. A test can add routes
  // through fake.on.
  ScopedFakeRouting routed{fake};
  Receiver<AppMsg> rx;
  LaunchRequest request;

  LaunchJobFixture() {
    auto [tx, receiver] = make_channel<AppMsg>();
    rx = std::move(receiver);
    install_fake_version(data_dir(), KE_FAKE_GAME_JAR);
    // No second job-link value is given, and messages sent on tx arrive at rx.
    request = fake_version_launch(JobLink{tx, nullptr}, KE_JAVA);
    // An arbitrary run id that the GameStarted check expects back.
    request.run_id = 7;
  }

  // Messages until the predicate holds for one of them (included), or none left.
  std::vector<AppMsg> collect_until(const std::function<bool(const AppMsg &)> &last) {
    std::vector<AppMsg> out;
    // Each wait allows up to 30 seconds. An empty result ends the loop, so it returns whatever
    // arrived, for example everything when the predicate never holds.
    while (auto message = rx.recv(30s)) {
      out.push_back(std::move(*message));
      if (last(out.back())) break;
    }
    return out;
  }
};

template <class M> const M *find(const std::vector<AppMsg> &messages) {
  for (const auto &m : messages)
    if (auto *p = std::get_if<M>(&m)) return p;
  return nullptr;
}

// An absent message gets messages.size(), so an order check against a missing message fails
// instead of passing.
template <class M> std::size_t index_of(const std::vector<AppMsg> &messages) {
  for (std::size_t i = 0; i < messages.size(); ++i)
    if (std::holds_alternative<M>(messages[i])) return i;
  return messages.size();
}

std::vector<std::string> log_lines(const std::vector<AppMsg> &messages) {
  std::vector<std::string> lines;
  for (const auto &m : messages)
    if (auto *log = std::get_if<msg::GameLog>(&m)) lines.push_back(log->line);
  return lines;
}

bool is_exit(const AppMsg &m) { return std::holds_alternative<msg::GameExited>(m); }
// A job ends with either Done or Failed, whether it succeeds, is cancelled or fails.
bool is_end(const AppMsg &m) { return std::holds_alternative<msg::Done>(m) || std::holds_alternative<msg::Failed>(m); }

TEST(LaunchJob, starts_the_fake_game_and_reports_its_output_and_exit) {
  LaunchJobFixture f;
  // The fake game exits with 3 only after finding "My World" among its arguments, which checks
  // that the extra game arguments reach it.
  f.request.extra_game_args = {"--fake-exit", "3", "--fake-require", "My World", "--quickPlaySingleplayer", "My World"};
  launch_game_job(std::move(f.request));
  const auto messages = f.collect_until(is_exit);

  // The account update is posted before anything else.
  ASSERT_TRUE(std::holds_alternative<msg::AccountUpdated>(messages.front()));
  EXPECT_LT(index_of<msg::ProfileSaved>(messages), index_of<msg::GameStarted>(messages));
  EXPECT_LT(index_of<msg::GameStarted>(messages), index_of<msg::Done>(messages));
  ASSERT_TRUE(find<msg::Done>(messages));
  EXPECT_EQ(find<msg::Done>(messages)->text, "Minecraft started.");
  EXPECT_EQ(find<msg::GameStarted>(messages)->run_id, 7u);
  ASSERT_TRUE(find<msg::GameExited>(messages));
  EXPECT_EQ(find<msg::GameExited>(messages)->exit_code, 3);
  EXPECT_EQ(find<msg::ProfileSaved>(messages)->profile.mc_version, "fake-1");

  // Output that arrived before the exit; the readers may still be delivering the rest.
  auto lines = log_lines(messages);
  // A predicate that never holds drains messages until the 30-second wait ends, gathering lines
  // the readers delivered after the exit.
  for (const auto &more : log_lines(f.collect_until([](const AppMsg &) { return false; }))) lines.push_back(more);
  EXPECT_NE(std::ranges::find(lines, "Hello from log4j"), lines.end());
  EXPECT_NE(std::ranges::find(lines, "Session token ******** in use"), lines.end());
  EXPECT_NE(std::ranges::find(lines, "KELVANE_RELAUNCH=1"), lines.end());
  for (const auto &line : lines) EXPECT_EQ(line.find(kToken), std::string::npos) << line;
}

TEST(LaunchJob, cancel_before_the_start_ends_with_the_cancelled_notice) {
  LaunchJobFixture f;
  // The cancel flag is set before the job starts, so it ends with the cancel notice and never
  // starts the game.
  f.request.cancel->store(true);
  launch_game_job(std::move(f.request));
  const auto messages = f.collect_until(is_end);
  ASSERT_TRUE(find<msg::Done>(messages));
  EXPECT_EQ(find<msg::Done>(messages)->text, "Launch cancelled.");
  EXPECT_FALSE(find<msg::GameStarted>(messages));
}

TEST(LaunchJob, missing_version_fails_after_posting_the_profile_back) {
  LaunchJobFixture f;
  f.request.profile.mc_version = "absent-1";
  launch_game_job(std::move(f.request));
  const auto messages = f.collect_until(is_end);
  ASSERT_TRUE(find<msg::Failed>(messages));
  // The profile is posted back before the failure is reported.
  EXPECT_LT(index_of<msg::ProfileSaved>(messages), index_of<msg::Failed>(messages));
  EXPECT_FALSE(find<msg::GameStarted>(messages));
}

TEST(LaunchJob, loader_without_versions_for_the_game_fails_with_its_name) {
  LaunchJobFixture f;
  // The loader list for the game version is empty, so only the loader lookup fails.
  f.fake.on(fabric_meta_host("1.20.1"), "/v2/versions/loader/*",
            [](const RecordedRequest &) { return FakeReply::json("[]"); });
  f.request.profile.mc_version = "1.20.1";
  f.request.profile.loader = Loader::Fabric;
  const fs::path doc = data_path("versions") / "1.20.1" / "1.20.1.json";
  // The game's own document is in place, so the failure can only come from the loader.
  write_text(doc, read_text(fs::path(KE_SOURCE_DIR) / "tests/game/launch/data/1.20.1.json"));
  launch_game_job(std::move(f.request));
  const auto messages = f.collect_until(is_end);
  ASSERT_TRUE(find<msg::Failed>(messages));
  EXPECT_EQ(find<msg::Failed>(messages)->text, "Fabric is not available for Minecraft 1.20.1.");
}

TEST(PrepareLaunch, installed_loader_version_is_used_without_installing) {
  LaunchJobFixture f;
  Profile profile = f.request.profile;
  profile.loader = Loader::Fabric;
  // With an installed version id, preparation loads that version and never reports installing
  // anything.
  profile.installed_version_id = "fake-1";
  std::vector<std::string> statuses;
  LaunchReporters reporters{[&](std::string s) { statuses.push_back(std::move(s)); }, [](float) {}, [](std::string) {},
                            f.request.cancel};
  auto prepared = prepare_launch(profile, f.request.settings, reporters);
  ASSERT_TRUE(prepared) << prepared.error().to_string();
  EXPECT_EQ(prepared->version_id, "fake-1");
  EXPECT_EQ(prepared->java_path, fs::path(KE_JAVA));
  EXPECT_EQ(statuses.front(), "Loading Minecraft fake-1…");
  // The runtime check still runs and names the runtime the version asks for.
  EXPECT_NE(std::ranges::find(statuses, "Checking Java runtime (jre-legacy)…"), statuses.end());
  for (const auto &s : statuses) EXPECT_FALSE(s.starts_with("Installing")) << s;
}

TEST(PrepareLaunch, a_deeply_nested_version_document_is_refused_with_a_clear_error) {
  struct Case {
    std::size_t depth; // of the whole document, its root object included
    bool launches;
  };
  // Exactly the maximum depth is accepted, one level more is refused, and a far deeper document is
  // also refused with the same error.
  const Case cases[] = {{kMaxJsonDepth, true}, {kMaxJsonDepth + 1, false}, {100'000, false}};
  for (const Case &c : cases) {
    LaunchJobFixture f;
    // A loader-style document over fake-1, merged with it at launch; the nesting
    // sits in a field the launch ignores.
    std::string nested = std::string(c.depth - 1, '[') + std::string(c.depth - 1, ']');
    write_text(data_path("versions") / "deep-1" / "deep-1.json",
               R"({"id": "deep-1", "inheritsFrom": "fake-1", "extra": )" + nested + "}");
    Profile profile = f.request.profile;
    profile.loader = Loader::Fabric;
    profile.installed_version_id = "deep-1";
    LaunchReporters reporters{[](std::string) {}, [](float) {}, [](std::string) {}, f.request.cancel};
    auto prepared = prepare_launch(profile, f.request.settings, reporters);
    if (c.launches) {
      EXPECT_TRUE(prepared) << c.depth << ": " << prepared.error().to_string();
    } else {
      ASSERT_FALSE(prepared) << c.depth;
      EXPECT_NE(prepared.error().to_string().find("nested deeper than 512 levels"), std::string::npos)
          << prepared.error().to_string();
    }
  }
}

TEST(PrepareLaunch, eight_launches_of_one_version_install_it_at_once_into_one_data_folder) {
  TempHome home;
  FakeServer fake;
  ScopedFakeRouting routed{fake};
  FakeMirror mirror{fake};
  // Enough files that the eight installs overlap all the way through.
  for (int i = 0; i < 300; ++i) mirror.add_asset("many/" + std::to_string(i), std::string(4096, char('a' + i % 26)));
  for (int i = 0; i < 20; ++i)
    mirror.add_library("net.kelvane:many" + std::to_string(i) + ":1.0", std::string(8192, 'l'));
  mirror.publish();

  Settings settings = Settings::defaults("en");
  constexpr int launches = 8;
  // Every slot starts as a failure, so a thread that never stored its result still fails the check
  // below.
  std::vector<Result<PreparedLaunch>> results(launches, fail("not run"));
  {
    // jthreads join when this block ends, so the results are complete after it.
    std::vector<std::jthread> threads;
    for (int i = 0; i < launches; ++i) {
      threads.emplace_back([&, i] {
        Profile profile = Profile::create();
        profile.mc_version = std::string(FakeMirror::kRelease);
        // Each launch has its own cancel flag, and none of them is ever set.
        LaunchReporters reporters{[](std::string) {}, [](float) {}, [](std::string) {},
                                  std::make_shared<std::atomic<bool>>(false)};
        results[i] = prepare_launch(profile, settings, reporters);
      });
    }
  }
  for (const auto &result : results) ASSERT_TRUE(result) << result.error().to_string();

  // Every file is whole and correct, and nothing half-written is left beside it.
  const VersionJson &doc = results[0]->version_json;
  std::vector<DownloadItem> files;
  for (auto &library : library_downloads(doc))
    if (library.download) files.push_back(*library.download);
  auto client = client_jar_download(doc);
  ASSERT_TRUE(client && client->download);
  files.push_back(*client->download);
  auto assets = asset_downloads(doc);
  ASSERT_TRUE(assets);
  files.insert(files.end(), assets->objects.begin(), assets->objects.end());
  // 300 assets, 20 libraries and the client jar make at least 321 files.
  ASSERT_GT(files.size(), 320u);
  for (const DownloadItem &file : files) {
    auto digest = sha1_file_hex(file.dest);
    ASSERT_TRUE(digest) << file.dest;
    // A file torn by overlapping writers would fail its SHA-1 check here.
    EXPECT_EQ(*digest, *file.sha1) << file.dest;
  }
  const fs::path runtime = data_path("runtimes") / std::string(FakeMirror::kRuntime);
  for (const auto &result : results) EXPECT_EQ(result->java_path, runtime / "bin" / "java");
  EXPECT_EQ(read_text(runtime / "bin" / "java"), mirror.java_body());
  // The runtime's symlink is kept as a relative link.
  EXPECT_EQ(fs::read_symlink(runtime / "bin" / "libjli.so"), "../lib/libjli.so");
  for (const auto &entry : fs::recursive_directory_iterator(home.path())) {
    const std::string name = entry.path().filename().string();
    // No partial-download, link or temporary files may remain anywhere in the home folder.
    EXPECT_FALSE(name.ends_with(".part") || name.ends_with(".link") || name.ends_with(".tmp")) << entry.path();
  }
}

} // namespace
} // namespace ke::test
