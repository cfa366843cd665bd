/*
 * Tests get_bytes and get_json against the fake: the body and User-Agent, which statuses count as
 * success, and how error chains are built. Failed sends get a "GET url" entry in front of the
 * client's text, while statuses, broken bodies and bad JSON give a single entry. The tests also
 * cover refusing plain http even after a redirect, the redirect hop limit, use from many threads,
 * body size caps, and cancellation through JobOwner shutdown.
 */
#include <future>
#include <thread>

#include "core/job_owner.hpp"

#include "net_fixture.hpp"

namespace ke::test {

using GetTest = NetTest;

TEST_F(GetTest, get_bytes_returns_the_body_and_sends_the_user_agent) {
  // The explicit length of 9 keeps the embedded NUL bytes, so this checks that the body is passed
  // through byte for byte.
  fake.file(host, "/a.bin", std::string("\0\1\2 bytes", 9));
  auto body = get_bytes(url("/a.bin"));
  ASSERT_TRUE(body) << body.error().to_string();
  EXPECT_EQ(*body, std::string("\0\1\2 bytes", 9));
  auto log = fake.requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "GET");
  EXPECT_EQ(log[0].header("User-Agent"), "Kelvane/0.1.0");
}

TEST_F(GetTest, status_outside_2xx_is_an_error_without_further_context) {
  struct Case {
    int status;
    std::string expected; // empty: success
  };
  // Only 2xx succeeds: 200 and 299 pass, while 300 fails even with a body. 599 has no standard
  // reason phrase, so the text reads "<unknown status code>".
  const Case cases[] = {
      {200, ""},
      {299, ""},
      {300, "GET https://fake.test/s -> 300 Multiple Choices"},
      {404, "GET https://fake.test/s -> 404 Not Found"},
      {500, "GET https://fake.test/s -> 500 Internal Server Error"},
      {599, "GET https://fake.test/s -> 599 <unknown status code>"},
  };
  for (const auto &c : cases) {
    fake.on(host, "/s", [status = c.status](const RecordedRequest &) { return FakeReply::bytes("body", status); });
    auto body = get_bytes(url("/s"));
    if (c.expected.empty()) {
      EXPECT_TRUE(body) << c.status;
    } else {
      ASSERT_FALSE(body) << c.status;
      EXPECT_EQ(body.error().to_string(), c.expected);
      // The status message already contains the method and URL, so no separate context entry is
      // added.
      EXPECT_EQ(body.error().chain.size(), 1u);
    }
  }
}

TEST_F(GetTest, get_json_parses_the_reply_and_reports_bad_json_without_the_get_context) {
  fake.on(host, "/good.json", [](const RecordedRequest &) { return FakeReply::json(R"({"b":[1,2],"a":"x"})"); });
  fake.file(host, "/bad.json", "{not json");
  auto good = get_json(url("/good.json"));
  ASSERT_TRUE(good) << good.error().to_string();
  EXPECT_EQ((*good)["a"], "x");
  EXPECT_EQ((*good)["b"].size(), 2u);

  auto bad = get_json(url("/bad.json"));
  ASSERT_FALSE(bad);
  // A parse failure has no "GET url" entry at all.
  EXPECT_FALSE(bad.error().to_string().starts_with("GET "));
}

TEST_F(GetTest, a_failed_send_is_the_client_s_error_under_the_get_context) {
  struct Case {
    std::string name;
    std::string address;
    std::string client_error;
  };
  fake.on(host, "/reset", [](const RecordedRequest &) { return FakeReply::reset(); });
  fake.on(host, "/dropped", [](const RecordedRequest &) { return FakeReply::dropped(); });
  const std::string nowhere = FakeServer::url(unresolvable_host(), "/x");
  const Case cases[] = {
      {"a name that does not resolve", nowhere, unresolved_text(unresolvable_host())},
      {"a connection reset before the reply", url("/reset"), std::string(kResetText)},
      {"a connection closed before the reply", url("/dropped"), std::string(kDroppedText)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = get_bytes(c.address);
    auto json = get_json(c.address);
    ASSERT_FALSE(bytes);
    ASSERT_FALSE(json);
    // get_bytes and get_json must both give a two-entry chain, the context first and then the
    // client's text, which to_string joins with ": ".
    for (const Error &error : {bytes.error(), json.error()}) {
      EXPECT_EQ(error.chain, (std::vector<std::string>{"GET " + c.address, c.client_error}));
      EXPECT_EQ(error.to_string(), "GET " + c.address + ": " + c.client_error);
    }
  }
}

TEST_F(GetTest, unreachable_host_gets_the_get_context_around_the_connection_error) {
  // A port nobody listens on.
  FakeRouting closed = fake.routing();
  {
    // This server is destroyed at the end of the block, so its routing points at a port with no
    // listener. The earlier value of closed is only a placeholder and is overwritten here.
    FakeServer gone;
    closed = gone.routing();
  }
  ScopedFakeRouting to_closed(closed);
  auto body = get_bytes(url("/x"));
  ASSERT_FALSE(body);
  ASSERT_EQ(body.error().chain.size(), 2u);
  EXPECT_EQ(body.error().chain[0], "GET https://fake.test/x");
  // The client's own words: the test routing connects to the loopback address.
  EXPECT_TRUE(body.error().chain[1].starts_with("Failed to connect to 127.0.0.1 port ")) << body.error().chain[1];
}

TEST_F(GetTest, a_body_that_breaks_off_is_the_client_s_error_without_context) {
  // 300 of 1000 bytes are sent, so the client reports 1000 - 300 = 700 bytes remaining, with no
  // context for either call.
  fake.on(host, "/cut", [](const RecordedRequest &) { return FakeReply::truncated(std::string(1000, 'x'), 300); });
  auto bytes = get_bytes(url("/cut"));
  auto json = get_json(url("/cut"));
  ASSERT_FALSE(bytes);
  ASSERT_FALSE(json);
  for (const Error &error : {bytes.error(), json.error()})
    EXPECT_EQ(error.chain, std::vector<std::string>{"transfer closed with 700 bytes remaining to read"});
}

TEST_F(GetTest, plain_http_is_refused_before_any_connection) {
  auto body = get_bytes("http://fake.test/x");
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().chain[0], "GET http://fake.test/x");
  EXPECT_NE(body.error().root().find("http"), std::string::npos) << body.error().root();
  // The refused request never reached the fake.
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(GetTest, redirects_are_followed_to_other_hosts) {
  // The redirect leads to a different host, which is then requested.
  fake.on(host, "/moved", [](const RecordedRequest &) { return FakeReply::redirect("https://other.fake.test/here"); });
  fake.file(other_host, "/here", "arrived");
  auto body = get_bytes(url("/moved"));
  ASSERT_TRUE(body) << body.error().to_string();
  EXPECT_EQ(*body, "arrived");
}

TEST_F(GetTest, a_redirect_to_plain_http_is_refused) {
  fake.on(host, "/moved", [](const RecordedRequest &) { return FakeReply::redirect("http://other.fake.test/here"); });
  fake.file(other_host, "/here", "arrived");
  auto body = get_bytes(url("/moved"));
  ASSERT_FALSE(body);
  // The plain-http target is never requested.
  EXPECT_EQ(fake.count(other_host, "/here"), 0u);
}

TEST_F(GetTest, redirects_stop_at_the_hop_limit) {
  // A relative redirect back to itself, which repeats until the limit is reached.
  fake.on(host, "/loop", [](const RecordedRequest &) { return FakeReply::redirect("/loop"); });
  auto body = get_bytes(url("/loop"));
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().chain[0], "GET https://fake.test/loop");
  EXPECT_EQ(fake.count(host, "/loop"), 11u); // the first request and ten hops
}

TEST_F(GetTest, many_threads_share_the_client_at_once) {
  for (int i = 0; i < 8; ++i) fake.file(host, "/t" + std::to_string(i), "body " + std::to_string(i));
  std::vector<std::string> results(8);
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < 8; ++i) {
      // Each thread writes only results[i], so no lock is needed. Eight threads of five rounds
      // make 8 × 5 = 40 requests, and the threads join when the block ends.
      threads.emplace_back([&, i] {
        for (int round = 0; round < 5; ++round) {
          auto body = get_bytes(url("/t" + std::to_string(i)));
          results[i] = body ? *body : body.error().to_string();
        }
      });
    }
  }
  for (int i = 0; i < 8; ++i) EXPECT_EQ(results[i], "body " + std::to_string(i));
  EXPECT_EQ(fake.requests().size(), 40u);
}

TEST_F(GetTest, bodies_past_their_cap_fail_with_a_clear_error) {
  struct Case {
    std::string name;
    FakeReply reply;
    std::size_t cap;
    std::string expected; // empty: success
  };
  // A body exactly at the cap passes, and one byte over fails even when it arrives in 100-byte
  // pieces. A cap of 2u << 20 = 2097152 bytes is shown as "2 MiB", while 1000 is shown in bytes.
  const Case cases[] = {
      {"at the cap", FakeReply::bytes(std::string(1000, 'a')), 1000, ""},
      {"one byte over", FakeReply::bytes(std::string(1001, 'a')), 1000,
       "GET https://fake.test/b: reply larger than 1000 bytes"},
      {"one byte over, slowly", FakeReply::slow(std::string(1001, 'a'), std::chrono::milliseconds(1), 100), 1000,
       "GET https://fake.test/b: reply larger than 1000 bytes"},
      {"without end", FakeReply::endless_body(), 2u << 20, "GET https://fake.test/b: reply larger than 2 MiB"},
  };
  for (const Case &c : cases) {
    fake.on(host, "/b", [reply = c.reply](const RecordedRequest &) { return reply; });
    auto body = get_bytes(url("/b"), c.cap);
    if (c.expected.empty()) {
      ASSERT_TRUE(body) << c.name << ": " << body.error().to_string();
      EXPECT_EQ(body->size(), c.cap) << c.name;
    } else {
      ASSERT_FALSE(body) << c.name;
      EXPECT_EQ(body.error().to_string(), c.expected) << c.name;
    }
  }
  // The default cap holds for JSON as well: an endless reply ends.
  fake.on(host, "/endless.json", [](const RecordedRequest &) { return FakeReply::endless_body(1 << 20); });
  // get_json takes no cap here, and the endless reply still ends at the default of 64 MiB.
  auto json = get_json(url("/endless.json"));
  ASSERT_FALSE(json);
  EXPECT_EQ(json.error().to_string(), "GET https://fake.test/endless.json: reply larger than 64 MiB");
}

TEST_F(GetTest, a_request_of_a_stopped_job_ends_as_cancelled) {
  // 100 bytes sent one at a time, 30 s apart, so without a stop the request would hang for a long
  // time.
  fake.on(host, "/hang",
          [](const RecordedRequest &) { return FakeReply::slow(std::string(100, 'a'), std::chrono::seconds(30), 1); });
  auto owner = std::make_shared<JobOwner>();
  std::promise<Result<std::string>> result;
  ASSERT_TRUE(owner->start([&](std::stop_token) { result.set_value(get_bytes(url("/hang"))); }));
  // Shuts down only after the request is in flight, so the stop interrupts an active transfer.
  ASSERT_TRUE(eventually([&] { return fake.count(host, "/hang") == 1; }));
  auto began = std::chrono::steady_clock::now();
  EXPECT_TRUE(owner->shutdown());
  // Shutdown must not wait for the slow body, and the job's request ends as cancelled rather than
  // as a network error.
  EXPECT_LT(std::chrono::steady_clock::now() - began, kJobShutdownWait);
  auto body = result.get_future().get();
  ASSERT_FALSE(body);
  EXPECT_TRUE(body.error().is_cancelled()) << body.error().to_string();
}

} // namespace ke::test
