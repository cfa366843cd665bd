#include "net_fixture.hpp"

namespace ke::test {

using ClientTest = NetTest;

TEST_F(ClientTest, send_carries_method_headers_and_body) {
  struct Case {
    std::string method;
    std::string body;
    std::string content_type;
  };
  const Case cases[] = {
      {"POST", form_urlencode({{"grant_type", "refresh_token"}, {"scope", "a b&c"}}),
       "application/x-www-form-urlencoded"},
      {"POST", R"({"Properties":{}})", "application/json"},
      {"PUT", R"({"variant":"slim"})", "application/json"},
      {"DELETE", "", ""},
      {"GET", "", ""},
  };
  fake.on(host, "/echo", [](const RecordedRequest &) { return FakeReply::json("{}", 201); });
  for (const auto &c : cases) {
    fake.clear_log();
    HttpRequest request{
        .method = c.method, .url = url("/echo"), .headers = {{"Authorization", "Bearer t"}}, .body = c.body};
    if (!c.content_type.empty()) request.headers.emplace_back("Content-Type", c.content_type);
    auto reply = http_client().send(request);
    ASSERT_TRUE(reply) << reply.error().to_string();
    EXPECT_EQ(reply->status, 201);
    EXPECT_EQ(reply->header("content-type"), "application/json");
    auto log = fake.requests();
    ASSERT_EQ(log.size(), 1u) << c.method;
    EXPECT_EQ(log[0].method, c.method);
    EXPECT_EQ(log[0].body, c.body);
    EXPECT_EQ(log[0].header("Authorization"), "Bearer t");
    if (!c.content_type.empty()) {
      EXPECT_EQ(log[0].header("Content-Type"), c.content_type);
    }
  }
}

TEST_F(ClientTest, send_returns_error_statuses_as_replies) {
  fake.on(host, "/no", [](const RecordedRequest &) { return FakeReply::json(R"({"error":"invalid_grant"})", 400); });
  auto reply = http_client().send({.url = url("/no")});
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 400);
  EXPECT_FALSE(reply->ok());
  EXPECT_EQ(reply->body, R"({"error":"invalid_grant"})");
}

TEST_F(ClientTest, multipart_upload_sends_each_part) {
  fake.on(host, "/skins", [](const RecordedRequest &) { return FakeReply::status_only(200); });
  HttpRequest request{.method = "POST", .url = url("/skins")};
  request.form = {
      {.name = "variant", .data = "classic"},
      {.name = "file", .data = std::string("\x89PNG\0", 5), .file_name = "skin.png", .content_type = "image/png"}};
  auto reply = http_client().send(request);
  ASSERT_TRUE(reply) << reply.error().to_string();
  auto log = fake.requests();
  ASSERT_EQ(log.size(), 1u);
  ASSERT_EQ(log[0].parts.size(), 2u);
  std::map<std::string, RecordedPart> parts;
  for (const auto &p : log[0].parts) parts[p.name] = p;
  EXPECT_EQ(parts["variant"].content, "classic");
  EXPECT_EQ(parts["file"].file_name, "skin.png");
  EXPECT_EQ(parts["file"].content_type, "image/png");
  EXPECT_EQ(parts["file"].content, std::string("\x89PNG\0", 5));
}

TEST_F(ClientTest, query_is_recorded_raw) {
  fake.file(host, "/search", "[]");
  ASSERT_TRUE(get_bytes(url("/search?query=a%20b&limit=20")));
  auto log = fake.requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].path, "/search");
  EXPECT_EQ(log[0].query, "query=a%20b&limit=20");
}

TEST(FormEncoding, encodes_reserved_bytes_and_blanks) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> fields;
    std::string expected;
  };
  const Case cases[] = {
      {{}, ""},
      {{{"a", "1"}, {"b", "x y"}}, "a=1&b=x+y"},
      {{{"redirect_uri", "https://h/p?q=1&r"}}, "redirect_uri=https%3A%2F%2Fh%2Fp%3Fq%3D1%26r"},
      {{{"k", "ä~"}}, "k=%C3%A4%7E"},
  };
  for (const auto &c : cases) EXPECT_EQ(form_urlencode(c.fields), c.expected);
}

TEST(StatusText, standard_phrase_or_unknown) {
  struct Case {
    long status;
    std::string expected;
  };
  const Case cases[] = {{404, "404 Not Found"},
                        {500, "500 Internal Server Error"},
                        {418, "418 I'm a teapot"},
                        {299, "299 <unknown status code>"},
                        {199, "199 <unknown status code>"}};
  for (const auto &c : cases) EXPECT_EQ(status_text(c.status), c.expected);
}

TEST(FakeRoutingScope, routes_the_client_and_environment_and_restores_both) {
  auto before = http_client().test_routing();
  {
    FakeServer fake;
    ScopedFakeRouting routed(fake);
    auto routing = http_client().test_routing();
    ASSERT_TRUE(routing);
    EXPECT_EQ(routing->connect_to.size(), fake_host_names().size());
    EXPECT_EQ(std::string(std::getenv("KE_TEST_CONNECT_TO")), fake.routing().connect_to);
    EXPECT_TRUE(std::filesystem::exists(std::getenv("KE_TEST_CA_FILE")));
  }
  auto after = http_client().test_routing();
  EXPECT_EQ(after.has_value(), before.has_value());
  if (after && before) {
    EXPECT_EQ(after->connect_to, before->connect_to);
  }
}

} // namespace ke::test
