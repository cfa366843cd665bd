/*
 * Tests http_client() against the fixture's fake server. The tests cover methods, headers and
 * bodies, error statuses returned as replies, multipart parts, raw query recording, and the one
 * retry on a reused connection. They also check that a hanging transfer ends promptly and as
 * cancelled, whether stopped through its JobOwner or through a cancel flag. Standalone tests cover
 * form_urlencode, status_text and ScopedFakeRouting's restoring of routing. SilentListener is a
 * loopback socket that queues connections but never answers, which holds a client in its
 * handshake.
 */
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>

#include "core/job_owner.hpp"
#include "net_fixture.hpp"

namespace ke::test {

using ClientTest = NetTest;
using namespace std::chrono_literals;

TEST_F(ClientTest, send_carries_method_headers_and_body) {
  struct Case {
    std::string method;
    std::string body;
    std::string content_type;
  };
  // The cases cover a form-encoded body, JSON bodies, and bodyless DELETE and GET. A Content-Type
  // header is added only where a case gives one.
  const Case cases[] = {
      {"POST", form_urlencode({{"grant_type", "refresh_token"}, {"scope", "a b&c"}}),
       "application/x-www-form-urlencoded"},
      {"POST", R"({"Properties":{}})", "application/json"},
      {"PUT", R"({"variant":"slim"})", "application/json"},
      {"DELETE", "", ""},
      {"GET", "", ""},
  };
  // The fake answers 201 with a JSON content type, so the reply must carry the fake's status and
  // header rather than defaults.
  fake.on(host, "/echo", [](const RecordedRequest &) { return FakeReply::json("{}", 201); });
  for (const auto &c : cases) {
    // Clearing the log per case leaves exactly this case's request to inspect.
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
  // A 400 is still a successful send. The reply has a value, ok() is false, and the body comes
  // through unchanged.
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
  // Keying the parts by name makes the checks independent of part order.
  for (const auto &p : log[0].parts) parts[p.name] = p;
  EXPECT_EQ(parts["variant"].content, "classic");
  EXPECT_EQ(parts["file"].file_name, "skin.png");
  EXPECT_EQ(parts["file"].content_type, "image/png");
  EXPECT_EQ(parts["file"].content, std::string("\x89PNG\0", 5));
}

TEST_F(ClientTest, query_is_recorded_raw) {
  fake.file(host, "/search", "[]");
  // The percent-escapes stay as sent, and the path is recorded apart from the query.
  ASSERT_TRUE(get_bytes(url("/search?query=a%20b&limit=20")));
  auto log = fake.requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].path, "/search");
  EXPECT_EQ(log[0].query, "query=a%20b&limit=20");
}

// The library sends a request once more on a fresh connection when a reused one
// dies before any reply; only requests that are safe to repeat may meet that.
TEST_F(ClientTest, a_reused_connection_that_fails_unanswered_is_tried_once_more_on_a_fresh_one) {
  struct Case {
    std::string name;
    HttpRequest request;
    FakeReply fault;  // what the reused connection meets
    bool closed_idle; // the server closed it while idle instead
    std::size_t seen; // requests the fake saw
    bool succeeds;
  };
  const HttpRequest get{.url = url("/r")};
  const HttpRequest lookup{.method = "POST", .url = url("/r"), .body = "[1]", .repeatable = true};
  const HttpRequest post{.method = "POST", .url = url("/r"), .body = "[1]"};
  // If the server closed the idle connection, the fake sees one request. After a reset or a
  // dropped connection it sees two, for a GET or a POST marked repeatable. An ordinary POST is
  // seen once and fails.
  const Case cases[] = {
      {"GET, closed while idle", get, FakeReply::bytes("ok"), true, 1, true},
      {"GET, reset", get, FakeReply::reset(), false, 2, true},
      {"GET, dropped", get, FakeReply::dropped(), false, 2, true},
      {"look-up POST, reset", lookup, FakeReply::reset(), false, 2, true},
      // Anything else goes out once, on a connection of its own.
      {"other POST", post, FakeReply::reset(), false, 1, false},
  };
  fake.file(host, "/warm", "warm");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh warm-up request per case leaves a pooled connection for the scripted request to
    // reuse.
    ASSERT_TRUE(get_bytes(url("/warm"))); // leaves a connection to reuse
    if (c.closed_idle) fake.close_idle_connections();
    // The first reply is the fault and the second is the success that a retry would get.
    fake.script(host, "/r", {c.fault, FakeReply::bytes("ok")});
    auto reply = http_client().send(c.request);
    EXPECT_EQ(fake.count(host, "/r"), c.seen);
    if (c.succeeds) {
      ASSERT_TRUE(reply) << reply.error().to_string();
      EXPECT_EQ(reply->body, "ok");
    } else {
      ASSERT_FALSE(reply);
      // The client's own words: the caller adds what it knows.
      EXPECT_EQ(reply.error().chain, std::vector<std::string>{std::string(kResetText)});
    }
    fake.clear_log();
  }
}

// A TCP listener that takes connections into its queue and never answers: a
// client stays in its TLS handshake.
struct SilentListener {
  // The socket is made as the member is initialised. If it fails, bind fails too and the
  // constructor reports it.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int port = 0;
  SilentListener() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 from the zeroed address lets the kernel choose a port, which getsockname reads back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // With a backlog of 16 the kernel completes TCP handshakes and queues them without accept, so
    // the client connects but hears nothing.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
      ADD_FAILURE() << "cannot listen on loopback";
    port = ntohs(address.sin_port);
  }
  ~SilentListener() { ::close(fd); }
  // A zero timeout makes poll return at once. A readable listening socket means a connection is
  // queued.
  bool has_a_connection() const {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
  }
};

TEST_F(ClientTest, a_stop_ends_a_hanging_request_at_once) {
  // A stop ends the transfer as cancelled long before the server would (30 s) and
  // before quitting's last-resort wait gives up on the job. How fast it is belongs to
  // the quit benchmark: a loaded machine can hold any thread back for a tenth of a
  // second, so a bound near the real figure fails there without a fault.
  constexpr auto prompt = 1s;
  // Shared with the fake's handlers, which outlive this function until the fake stops.
  auto release = std::make_shared<std::atomic<bool>>(false);
  // The handler holds the shared flag by value and waits up to 30 s for it before answering.
  fake.on(host, "/silent", [release](const RecordedRequest &) {
    eventually([&] { return release->load(); }, 30s);
    return FakeReply::bytes("late");
  });
  // The test waits until the sink has seen a chunk of this reply, so the stop lands mid-body.
  fake.on(host, "/stalled", [](const RecordedRequest &) { return FakeReply::stalled(std::string(4096, 's'), 1024); });
  SilentListener listener;
  struct Case {
    std::string name;
    std::string path;
    bool via_listener; // the connection goes to the silent listener
  };
  const Case cases[] = {
      {"connecting", "/x", true},
      {"waiting for the first byte", "/silent", false},
      {"mid-body, server silent", "/stalled", false},
  };
  for (const Case &c : cases) {
    // The routing override lives for one case and is restored when the loop iteration ends.
    std::optional<ScopedFakeRouting> to_listener;
    if (c.via_listener) {
      FakeRouting routing = fake.routing();
      // The connect_to entry sends this host's port 443 to the listener's loopback port.
      routing.client.connect_to = {std::string(host) + ":443:127.0.0.1:" + std::to_string(listener.port)};
      to_listener.emplace(routing);
    }
    // Quitting stops the job; Cancel sets the launch's flag.
    for (bool by_flag : {false, true}) {
      SCOPED_TRACE(c.name + (by_flag ? ", cancel flag" : ", job stop"));
      fake.clear_log();
      std::atomic<bool> body_started{false}, cancel{false};
      // on_chunk returns the value just stored, true, so the transfer keeps going while the test
      // learns the body has begun.
      BodySink sink{.on_chunk = [&](std::string_view) { return body_started = true; }};
      auto owner = std::make_shared<JobOwner>();
      std::promise<StreamOutcome> outcome;
      // The lambda ignores its stop_token. The stream's outcome reaches the test through the
      // promise.
      ASSERT_TRUE(owner->start(
          [&](std::stop_token) { outcome.set_value(http_client().stream({.url = url(c.path)}, sink, &cancel)); }));
      // The stop waits until the transfer is in the intended phase, so each case stops a different
      // wait.
      ASSERT_TRUE(eventually([&] {
        if (c.via_listener) return listener.has_a_connection();
        return fake.count(host, c.path) == 1 && (c.path != "/stalled" || body_started);
      }));
      const auto stopped_at = std::chrono::steady_clock::now();
      if (by_flag) {
        cancel = true;
        // The flag path has no shutdown call, so the test waits for the job to go idle, bounded by
        // kJobShutdownWait.
        EXPECT_TRUE(owner->wait_idle(kJobShutdownWait));
      } else {
        EXPECT_TRUE(owner->shutdown());
      }
      EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, prompt);
      EXPECT_TRUE(outcome.get_future().get().cancelled);
      // After the flag path the job is still owned, so shutdown ends the owner before the next
      // pass.
      owner->shutdown();
    }
  }
  *release = true;
}

// These cases show that a space becomes '+', reserved characters are percent-escaped, each UTF-8
// byte of "ä" is escaped, "~" becomes %7E, and no fields give an empty string.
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
  // 299 and 199 have no standard phrase, so they get "<unknown status code>".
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
    // The fake lives only inside the block, so the routing scope ends with it.
    FakeServer fake;
    ScopedFakeRouting routed(fake);
    auto routing = http_client().test_routing();
    ASSERT_TRUE(routing);
    // There is one connect_to entry per fake host name.
    EXPECT_EQ(routing->connect_to.size(), fake_host_names().size());
    EXPECT_EQ(std::string(std::getenv("KE_TEST_CONNECT_TO")), fake.routing().connect_to);
    EXPECT_TRUE(std::filesystem::exists(std::getenv("KE_TEST_CA_FILE")));
  }
  // After the scope ends, the client's routing matches what it was before, whether or not it was
  // set then.
  auto after = http_client().test_routing();
  EXPECT_EQ(after.has_value(), before.has_value());
  if (after && before) {
    EXPECT_EQ(after->connect_to, before->connect_to);
  }
}

} // namespace ke::test
