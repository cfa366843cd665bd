/*
 * Tests download_all against the NetTest fixture's fake server. The tests cover an empty batch,
 * items that share a destination, failures gathered into one error, the client's own error text,
 * present files skipped by their SHA-1, and cancellation mid-batch. ProgressLog records
 * count-style progress. The failure test records fraction-style progress in a vector guarded by a
 * mutex.
 */
#include <algorithm>
#include <mutex>

#include "core/hash.hpp"
#include "net_fixture.hpp"

namespace ke::test {

using BatchTest = NetTest;

namespace {

// Every progress call, from whichever worker made it. The log takes no lock of its
// own: the batch calls it one worker at a time.
struct ProgressLog {
  // Pairs of (done, total), in the order the calls arrived.
  std::vector<std::pair<std::size_t, std::size_t>> calls;
  // The callback captures this, so the log must outlive the download_all call.
  CountProgress callback() {
    return [this](std::size_t done, std::size_t total) { calls.emplace_back(done, total); };
  }
  // The counts as they arrived: they never go backwards.
  std::vector<std::size_t> sorted_done() {
    std::vector<std::size_t> out;
    for (auto [done, total] : calls) out.push_back(done);
    EXPECT_TRUE(std::ranges::is_sorted(out));
    return out;
  }
};

} // namespace

TEST_F(BatchTest, an_empty_list_succeeds_without_progress) {
  ProgressLog progress;
  EXPECT_TRUE(download_all({}, progress.callback()));
  EXPECT_TRUE(progress.calls.empty());
}

TEST_F(BatchTest, every_item_is_fetched_and_counted_once_per_destination) {
  fake.file(host, "/a", "A");
  fake.file(host, "/b", "B");
  fake.file(host, "/c", "C");
  fake.file(host, "/b2", "B2");
  // Progress totals count the three distinct destinations. The first item for a destination is
  // kept, and the later one never reaches the fake.
  std::vector<DownloadItem> items = {
      {.url = url("/a"), .dest = dir.path() / "a"},
      {.url = url("/b"), .dest = dir.path() / "b"},
      {.url = url("/c"), .dest = dir.path() / "c"},
      {.url = url("/b2"), .dest = dir.path() / "b"}, // same destination as /b: dropped
  };
  ProgressLog progress;
  auto done = download_all(items, progress.callback());
  ASSERT_TRUE(done) << done.error().to_string();
  EXPECT_EQ(read_text(dir.path() / "b"), "B");
  EXPECT_EQ(fake.count(host, "/b2"), 0u);
  EXPECT_EQ(fake.requests().size(), 3u);
  EXPECT_EQ(progress.sorted_done(), (std::vector<std::size_t>{1, 2, 3}));
  for (auto [d, total] : progress.calls) EXPECT_EQ(total, 3u);
}

TEST_F(BatchTest, failures_are_gathered_and_progress_still_reaches_one) {
  std::vector<DownloadItem> items;
  for (int i = 0; i < 10; ++i) {
    // Items 3 and 7 have no file on the fake, so they end in 404 and give exactly two failures.
    std::string path = (i == 3 || i == 7) ? "/missing" + std::to_string(i) : "/ok" + std::to_string(i);
    if (path.starts_with("/ok")) fake.file(host, path, "ok");
    items.push_back({.url = url(path), .dest = dir.path() / ("f" + std::to_string(i))});
  }
  std::mutex lock;
  std::vector<float> fractions;
  FractionProgress progress = [&](float f) {
    std::lock_guard guard(lock);
    fractions.push_back(f);
  };
  auto done = download_all(items, progress);
  ASSERT_FALSE(done);
  const std::string text = done.error().to_string();
  // Either missing item may be first, so the check stops before its digit.
  EXPECT_TRUE(text.starts_with("2 downloads failed, first: GET https://fake.test/missing")) << text;
  EXPECT_TRUE(text.ends_with(" -> 404 Not Found")) << text;
  // Each of the ten items reports one fraction, failures included, and the largest fraction is
  // exactly 1.
  EXPECT_EQ(fractions.size(), 10u);
  EXPECT_EQ(*std::ranges::max_element(fractions), 1.0f);
  EXPECT_EQ(fake.count(host, "/missing3"), 3u); // each failure had its three attempts
}

TEST_F(BatchTest, a_failed_send_is_gathered_in_the_client_s_own_words) {
  fake.file(host, "/ok", "ok");
  std::vector<DownloadItem> items = {
      {.url = url("/ok"), .dest = dir.path() / "ok"},
      {.url = FakeServer::url(unresolvable_host(), "/f"), .dest = dir.path() / "f"},
  };
  // An empty CountProgress is passed to show that a batch needs no listener.
  auto done = download_all(items, CountProgress());
  ASSERT_FALSE(done);
  // The error is only the count plus the client's own unresolved-host text, with nothing added by
  // the batch.
  EXPECT_EQ(done.error().to_string(), "1 downloads failed, first: " + unresolved_text(unresolvable_host()));
}

TEST_F(BatchTest, present_items_advance_progress_without_requests) {
  std::vector<DownloadItem> items;
  for (int i = 0; i < 5; ++i) {
    auto dest = dir.path() / ("p" + std::to_string(i));
    write_text(dest, "present");
    // The file already holds content whose SHA-1 matches, so the item counts as done without a
    // request.
    items.push_back({.url = url("/p"), .dest = dest, .sha1 = sha1_hex("present")});
  }
  ProgressLog progress;
  ASSERT_TRUE(download_all(items, progress.callback()));
  EXPECT_TRUE(fake.requests().empty());
  EXPECT_EQ(progress.sorted_done(), (std::vector<std::size_t>{1, 2, 3, 4, 5}));
}

TEST_F(BatchTest, cancelling_a_batch_reports_cancelled_even_after_failures) {
  // Every /slow path answers with a slow 100 KiB body, which keeps the batch busy long enough to
  // be cancelled mid-way.
  fake.on(host, "/slow*", [](const RecordedRequest &) {
    return FakeReply::slow(std::string(100 * 1024, 's'), std::chrono::milliseconds(50));
  });
  std::vector<DownloadItem> items;
  items.push_back({.url = url("/gone"), .dest = dir.path() / "gone"}); // fails (404), taken last
  for (int i = 0; i < 40; ++i)
    items.push_back({.url = url("/slow" + std::to_string(i)), .dest = dir.path() / std::to_string(i)});
  std::atomic<bool> cancel{false};
  std::thread canceller([&] {
    // Cancelling only after 16 requests have reached the fake means several transfers are in
    // flight when the flag is set.
    eventually([&] { return fake.requests().size() >= 16; });
    cancel = true;
  });
  ProgressLog progress;
  auto done = download_all(items, progress.callback(), &cancel);
  canceller.join();
  ASSERT_FALSE(done);
  // The 404 on /gone is not what gets reported: a cancelled batch says cancelled.
  EXPECT_TRUE(done.error().is_cancelled());
  // Fewer than all 41 items were requested, so the cancel stopped work that had not yet started.
  EXPECT_LT(fake.requests().size(), 41u);
  EXPECT_EQ(stray_files(), 0u);
}

} // namespace ke::test
