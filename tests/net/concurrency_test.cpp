// Many threads on the one client at once: a batch and single requests side by side,
// names that do not resolve, a server that drops, resets and closes connections at
// random and after a second idle, and stops in the middle. Run in the sanitizer
// build, this is where a connection shared between threads would show.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <random>
#include <set>

#include "core/job_owner.hpp"
#include "net_fixture.hpp"

namespace ke::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int rounds = 50;
constexpr int items_per_batch = 40;
constexpr int single_threads = 4;
constexpr int singles_per_thread = 8;
std::string body_of(std::string_view path) { return "body of " + std::string(path); }

// The address of request `n`: one in eight goes to a name that does not resolve.
std::string address(int round, int n, std::string_view kind) {
  const std::string path = "/f/" + std::string(kind) + std::to_string(round) + "-" + std::to_string(n);
  return FakeServer::url(n % 8 == 7 ? unresolvable_host() : host, path);
}

TEST(ClientConcurrency, batches_and_single_requests_from_many_threads_stay_sound) {
  // Declared before the fake: its handlers use them until it has stopped.
  std::mutex random_lock;
  std::mt19937 random(20261214);
  FakeServer fake(1s); // idle connections close after a second
  ScopedFakeRouting routed{fake};
  TempDir dir;
  fake.on(host, "/f/*", [&](const RecordedRequest &request) {
    unsigned roll;
    {
      std::lock_guard guard(random_lock);
      roll = random() % 16;
    }
    const std::string body = body_of(request.path);
    switch (roll) {
    case 0:
      return FakeReply::dropped();
    case 1:
      return FakeReply::reset();
    case 2:
      return FakeReply::status_only(503);
    case 3:
      return FakeReply::truncated(body + std::string(8192, '.'), 40);
    default:
      return FakeReply::bytes(body);
    }
  });

  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const bool stop_midway = round % 2 == 1;
    const fs::path folder = dir.path() / std::to_string(round);
    std::vector<DownloadItem> items;
    for (int n = 0; n < items_per_batch; ++n) {
      std::string url = address(round, n, "b");
      items.push_back({.url = url, .dest = folder / std::to_string(n), .sha1 = std::nullopt});
    }

    auto owner = std::make_shared<JobOwner>();
    std::atomic<std::size_t> finished{0};
    std::promise<Status> batch;
    ASSERT_TRUE(owner->start([&](std::stop_token) {
      batch.set_value(download_all(items, CountProgress([&](std::size_t done, std::size_t) { finished = done; })));
    }));
    std::vector<std::vector<std::pair<std::string, Result<std::string>>>> singles(single_threads);
    for (int t = 0; t < single_threads; ++t) {
      ASSERT_TRUE(owner->start([&, t](std::stop_token) {
        for (int n = 0; n < singles_per_thread; ++n) {
          std::string url = address(round, t * singles_per_thread + n, "s");
          singles[t].emplace_back(url, get_bytes(url));
        }
      }));
    }
    // The server closes idle connections at any moment while the work runs.
    std::atomic<bool> closing{true};
    std::jthread closer([&] {
      while (closing) {
        fake.close_idle_connections();
        std::this_thread::sleep_for(3ms);
      }
    });
    if (stop_midway) {
      ASSERT_TRUE(eventually([&] { return finished >= items_per_batch / 4; }));
      EXPECT_TRUE(owner->shutdown());
    } else {
      EXPECT_TRUE(owner->wait_idle(60s));
    }
    closing = false;

    Status result = batch.get_future().get();
    if (stop_midway) {
      // Unless the whole batch was through before the stop: on a loaded machine the
      // last items can finish before the stop is given.
      EXPECT_TRUE(result || result.error().is_cancelled() || finished == items_per_batch) << result.error().to_string();
    } else {
      ASSERT_FALSE(result); // the names that do not resolve fail every time
      EXPECT_NE(result.error().to_string().find(" downloads failed, first: "), std::string::npos)
          << result.error().to_string();
    }
    // Whatever arrived is whole and nothing half-written is left.
    std::set<fs::path> wanted;
    for (const DownloadItem &item : items) wanted.insert(item.dest);
    if (fs::exists(folder)) {
      for (const auto &entry : fs::directory_iterator(folder)) {
        ASSERT_TRUE(wanted.contains(entry.path())) << "left behind: " << entry.path();
        const auto &item = *std::ranges::find(items, entry.path(), &DownloadItem::dest);
        EXPECT_EQ(read_text(entry.path()), body_of(item.url.substr(item.url.find("/f/"))));
      }
    }
    for (const auto &requests : singles) {
      for (const auto &[url, reply] : requests) {
        if (reply) {
          EXPECT_EQ(*reply, body_of(url.substr(url.find("/f/"))));
        } else if (!reply.error().is_cancelled()) {
          // A failed send or a status names the address; a body cut short (closed
          // or reset) is the client's own error alone.
          const std::string text = reply.error().to_string();
          const bool body_broke = reply.error().chain.size() == 1 && !text.starts_with("GET ");
          EXPECT_TRUE(text.starts_with("GET " + url + ": ") || text == "GET " + url + " -> 503 Service Unavailable" ||
                      body_broke)
              << text;
        }
      }
    }
    owner->shutdown();
  }
}

} // namespace
} // namespace ke::test
