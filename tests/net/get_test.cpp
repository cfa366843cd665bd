#include <thread>

#include "net_fixture.hpp"

namespace ke::test {

using GetTest = NetTest;

TEST_F(GetTest, get_bytes_returns_the_body_and_sends_the_user_agent) {
  fake.file(host, "/a.bin", std::string("\0\1\2 bytes", 9));
  auto body = get_bytes(url("/a.bin"));
  ASSERT_TRUE(body) << body.error().to_string();
  EXPECT_EQ(*body, std::string("\0\1\2 bytes", 9));
  auto log = fake.requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "GET");
  EXPECT_EQ(log[0].header("User-Agent"), "Kelvane/0.1.0");
}

TEST_F(GetTest, get_bytes_with_a_cap_refuses_a_larger_body) {
  fake.file(host, "/big", std::string(100000, 'b'));
  EXPECT_EQ(get_bytes(url("/big"), 100000).value().size(), 100000u);
  auto refused = get_bytes(url("/big"), 99999);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().to_string(), "GET https://fake.test/big: reply larger than 99999 bytes");
}

TEST_F(GetTest, status_outside_2xx_is_an_error_without_further_context) {
  struct Case {
    int status;
    std::string expected; // empty: success
  };
  const Case cases[] = {
      {200, ""},
      {299, ""},
      {300, "GET https://fake.test/s -> 300 Multiple Choices"},
      {404, "GET https://fake.test/s -> 404 Not Found"},
      {500, "GET https://fake.test/s -> 500 Internal Server Error"},
      {599, "GET https://fake.test/s -> 599 <unknown status code>"},
  };
  for (const auto &c : cases) {
    fake.on(host, "/s", [&](const RecordedRequest &) { return FakeReply::bytes("body", c.status); });
    auto body = get_bytes(url("/s"));
    if (c.expected.empty()) {
      EXPECT_TRUE(body) << c.status;
    } else {
      ASSERT_FALSE(body) << c.status;
      EXPECT_EQ(body.error().to_string(), c.expected);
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
  EXPECT_FALSE(bad.error().to_string().starts_with("GET "));
}

TEST_F(GetTest, unreachable_host_gets_the_get_context_around_the_connection_error) {
  // A port nobody listens on.
  FakeRouting closed = fake.routing();
  {
    FakeServer gone;
    closed = gone.routing();
  }
  ScopedFakeRouting to_closed(closed);
  auto body = get_bytes(url("/x"));
  ASSERT_FALSE(body);
  ASSERT_EQ(body.error().chain.size(), 2u);
  EXPECT_EQ(body.error().chain[0], "GET https://fake.test/x");
}

TEST_F(GetTest, plain_http_is_refused_before_any_connection) {
  auto body = get_bytes("http://fake.test/x");
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().chain[0], "GET http://fake.test/x");
  EXPECT_NE(body.error().root().find("http"), std::string::npos) << body.error().root();
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(GetTest, redirects_are_followed_to_other_hosts) {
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
  EXPECT_EQ(fake.count(other_host, "/here"), 0u);
}

TEST_F(GetTest, redirects_stop_at_the_hop_limit) {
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

} // namespace ke::test
