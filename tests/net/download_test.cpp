/*
 * Tests download_file against the loopback fake that NetTest routes the client to. It covers a
 * present file that needs no request, a wrong file that is fetched again, retries that keep only
 * the last error, send failures without context, cancellation before and during a body, and two
 * downloads racing for one destination. Each test sets the fake's replies per path, calls
 * download_file, then checks the Status, the bytes on disk, how many requests the fake logged, and
 * stray_files so that no temporary file is left behind.
 */
#include <thread>

#include "core/hash.hpp"
#include "net_fixture.hpp"

namespace ke::test {

using DownloadTest = NetTest;

namespace {
const std::string content = "library bytes\n";
// Computed once from content; this is the hash a good download must match.
const std::string content_sha1 = sha1_hex(content);
} // namespace

TEST_F(DownloadTest, a_present_file_costs_no_request) {
  struct Case {
    std::string on_disk;
    std::optional<std::string> sha1;
  };
  // An existing file is accepted without a request when there is no hash, an empty hash, a
  // matching hash, or the matching hash in upper case, so the hash comparison does not depend on
  // letter case.
  const Case cases[] = {
      {"", std::nullopt},         // no hash known: anything present will do
      {"damaged", std::string()}, // an empty hash compares nothing
      {content, content_sha1},    //
      {content,
       [] {
         // Builds the upper-case copy of the hash for the last case.
         auto s = content_sha1;
         for (auto &c : s) c = static_cast<char>(std::toupper(c));
         return s;
       }()},
  };
  fake.file(host, "/lib.jar", content);
  for (const auto &c : cases) {
    auto dest = dir.path() / "lib.jar";
    // Rewritten before each case, so only what is on disk decides whether a request is made.
    write_text(dest, c.on_disk);
    auto done = download_file({.url = url("/lib.jar"), .dest = dest, .sha1 = c.sha1});
    ASSERT_TRUE(done) << done.error().to_string();
    EXPECT_EQ(read_text(dest), c.on_disk);
  }
  // Across all four cases the fake saw no request at all.
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(DownloadTest, a_wrong_file_is_fetched_again_into_missing_folders) {
  fake.file(host, "/lib.jar", content);
  // None of these folders exist yet, so download_file has to create them.
  auto dest = dir.path() / "libraries" / "a" / "b" / "lib.jar";
  ASSERT_TRUE(download_file({.url = url("/lib.jar"), .dest = dest, .sha1 = content_sha1}));
  EXPECT_EQ(read_text(dest), content);

  // Now the hash no longer matches, so the second call must fetch again, which makes two requests
  // in all.
  write_text(dest, "stale");
  ASSERT_TRUE(download_file({.url = url("/lib.jar"), .dest = dest, .sha1 = content_sha1}));
  EXPECT_EQ(read_text(dest), content);
  EXPECT_EQ(fake.count(host, "/lib.jar"), 2u);
  EXPECT_EQ(stray_files(dest), 0u);
}

TEST_F(DownloadTest, a_folder_at_the_destination_is_not_a_finished_download) {
  fake.file(host, "/lib.jar", content);
  auto dest = dir.path() / "lib.jar";
  std::filesystem::create_directories(dest);
  // With no hash a folder would pass a presence check, yet the download is made and fails. It is
  // made only once, so this failure is not retried.
  auto done = download_file({.url = url("/lib.jar"), .dest = dest});
  EXPECT_FALSE(done);
  EXPECT_EQ(fake.count(host, "/lib.jar"), 1u);
  EXPECT_EQ(stray_files(), 0u);
}

TEST_F(DownloadTest, failed_attempts_are_retried_three_times_with_the_last_error) {
  struct Case {
    FakeReply reply;
    std::optional<std::string> sha1;
    std::string expected;
    // The most requests a case may cause. The lower bound below is always 3.
    std::size_t requests = 3;
  };
  // Each case's chain holds exactly one entry: the error of the last attempt, with no context
  // added.
  const Case cases[] = {
      {FakeReply::status_only(500), std::nullopt, "GET https://fake.test/f -> 500 Internal Server Error"},
      {FakeReply::status_only(404), std::nullopt, "GET https://fake.test/f -> 404 Not Found"},
      {FakeReply::bytes("wrong bytes"), content_sha1, "hash mismatch for https://fake.test/f"},
      // The HTTP library itself tries once more when a reused connection dies unanswered.
      {FakeReply::dropped(), std::nullopt, std::string(kDroppedText), 4},
  };
  for (const auto &c : cases) {
    // Clears the log so each case counts only its own requests.
    fake.clear_log();
    fake.on(host, "/f", [reply = c.reply](const RecordedRequest &) { return reply; });
    auto dest = dir.path() / "f.bin";
    auto done = download_file({.url = url("/f"), .dest = dest, .sha1 = c.sha1});
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().chain, std::vector<std::string>{c.expected});
    EXPECT_GE(fake.count(host, "/f"), 3u) << done.error().to_string();
    EXPECT_LE(fake.count(host, "/f"), c.requests) << done.error().to_string();
    EXPECT_FALSE(std::filesystem::exists(dest));
    EXPECT_EQ(stray_files(), 0u);
  }
}

TEST_F(DownloadTest, a_failed_send_is_the_client_s_own_error_without_a_get_context) {
  struct Case {
    std::string name;
    std::string address;
    std::string client_error;
  };
  // A failed send gives a chain holding only the client library's text. get_bytes, by contrast,
  // puts a "GET url" entry in front.
  fake.on(host, "/reset", [](const RecordedRequest &) { return FakeReply::reset(); });
  const Case cases[] = {
      {"a name that does not resolve", FakeServer::url(unresolvable_host(), "/f"),
       unresolved_text(unresolvable_host())},
      {"a connection reset before the reply", url("/reset"), std::string(kResetText)},
      {"an address that cannot be parsed", "https://", "URL using bad/illegal format or missing URL"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto dest = dir.path() / "f.bin";
    auto done = download_file({.url = c.address, .dest = dest});
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().chain, std::vector<std::string>{c.client_error});
    EXPECT_FALSE(std::filesystem::exists(dest));
  }
}

TEST_F(DownloadTest, a_later_attempt_can_succeed) {
  // Replies are served in order: a 503, then bytes that fail the hash, then the real content. The
  // third attempt succeeds after exactly three requests.
  fake.script(host, "/f", {FakeReply::status_only(503), FakeReply::bytes("garbage"), FakeReply::bytes(content)});
  auto dest = dir.path() / "f.bin";
  auto done = download_file({.url = url("/f"), .dest = dest, .sha1 = content_sha1});
  ASSERT_TRUE(done) << done.error().to_string();
  EXPECT_EQ(read_text(dest), content);
  EXPECT_EQ(fake.count(host, "/f"), 3u);
}

TEST_F(DownloadTest, a_body_cut_short_fails_at_once_and_leaves_the_old_file) {
  // Only 30000 of the 100000 bytes arrive. A cut body is not retried, so one request is made and
  // the old file is untouched.
  fake.on(host, "/f", [](const RecordedRequest &) { return FakeReply::truncated(std::string(100000, 'x'), 30000); });
  auto dest = dir.path() / "f.bin";
  write_text(dest, "older");
  auto done = download_file({.url = url("/f"), .dest = dest, .sha1 = content_sha1});
  ASSERT_FALSE(done);
  EXPECT_EQ(fake.count(host, "/f"), 1u);
  EXPECT_EQ(read_text(dest), "older");
  EXPECT_EQ(stray_files(dest), 0u);
}

TEST_F(DownloadTest, a_set_cancel_flag_stops_before_any_request) {
  fake.file(host, "/f", content);
  std::atomic<bool> cancel{true};
  // The flag is already set, so download_file returns "cancelled" before contacting the fake.
  auto done = download_file({.url = url("/f"), .dest = dir.path() / "f.bin"}, &cancel);
  ASSERT_FALSE(done);
  EXPECT_TRUE(done.error().is_cancelled());
  EXPECT_EQ(done.error().to_string(), "cancelled");
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(DownloadTest, cancelling_a_slow_body_stops_it_and_writes_nothing) {
  // 200 chunks of 1 KiB, 50 ms apart: far longer than the test waits.
  fake.on(host, "/slow", [](const RecordedRequest &) {
    return FakeReply::slow(std::string(200 * 1024, 's'), std::chrono::milliseconds(50));
  });
  std::atomic<bool> cancel{false};
  auto dest = dir.path() / "slow.bin";
  // Waits until the fake has seen the request before setting the flag, so the cancel lands while
  // the body is still arriving.
  std::thread canceller([&] {
    eventually([&] { return fake.count(host, "/slow") == 1; });
    cancel = true;
  });
  auto done = download_file({.url = url("/slow"), .dest = dest}, &cancel);
  canceller.join();
  ASSERT_FALSE(done);
  EXPECT_TRUE(done.error().is_cancelled());
  // A cancelled download is not retried.
  EXPECT_EQ(fake.count(host, "/slow"), 1u);
  EXPECT_FALSE(std::filesystem::exists(dest));
  EXPECT_EQ(stray_files(), 0u);
}

TEST_F(DownloadTest, two_downloads_of_one_destination_at_once_do_not_collide) {
  // Slow enough that both transfers overlap.
  const std::string body(64 * 1024, 'b');
  // 64 KiB in 4096-byte chunks 10 ms apart takes about 160 ms, long enough for the two threads to
  // overlap.
  fake.on(host, "/same",
          [body](const RecordedRequest &) { return FakeReply::slow(body, std::chrono::milliseconds(10), 4096); });
  auto dest = dir.path() / "same.bin";
  Status results[2];
  {
    // Both jthreads join at the end of this block, before the results are read.
    std::jthread first([&] { results[0] = download_file({.url = url("/same"), .dest = dest}); });
    std::jthread second([&] { results[1] = download_file({.url = url("/same"), .dest = dest}); });
  }
  ASSERT_TRUE(results[0]) << results[0].error().to_string();
  ASSERT_TRUE(results[1]) << results[1].error().to_string();
  EXPECT_EQ(read_text(dest), body);
  // Only dest remains and it holds the whole body, so neither writer damaged the other.
  EXPECT_EQ(stray_files(dest), 0u);
}

} // namespace ke::test
