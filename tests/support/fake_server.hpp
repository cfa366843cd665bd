#pragma once
// The loopback HTTPS fake that stands in for every outside service in tests.
//
//   test::FakeServer fake;                      // 127.0.0.1, ephemeral port, stops in its destructor
//   test::ScopedFakeRouting routed(fake);       // the HTTP client (and child processes) now reach it
//   fake.file("piston-meta.mojang.com", "/v1/a.json", R"({"a":1})");
//   fake.on("api.modrinth.com", "/v2/search", [](const test::RecordedRequest &r) {
//     return test::FakeReply::json(R"({"hits":[]})");
//   });
//   fake.script("libraries.minecraft.net", "/x.jar", {test::FakeReply::status(500), test::FakeReply::bytes("ok")});
//   ... fake.count("libraries.minecraft.net", "/x.jar") == 2; fake.requests() holds the log.
//
// Requests are routed by Host header and path ("/prefix/*" matches below a prefix);
// anything unrouted gets 404. Production host names stay in the addresses: the
// client connects to the fake through KE_TEST_CONNECT_TO and checks the fake's
// certificate against the test CA in KE_TEST_CA_FILE. Every name in fake_host_names()
// is in that certificate; to serve a new service, add its host to
// ke::endpoints::service_hosts (or to the test-only list in fake_server.cpp).
// Faults are part of a reply: any status, a slow body, a body cut short, wrong
// bytes (just another body), a body without end, or a connection dropped or reset
// before any reply.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/net.hpp"
#include "support/temp_dir.hpp"

namespace ke::test {

// Every host name the fake answers for and its certificate names.
const std::vector<std::string> &fake_host_names();

// A host name whose lookup fails at once, without asking a name server (its first
// label is longer than names may have), so tests do not depend on this machine's one.
const std::string &unresolvable_host();

// The HTTP client's own words (libcurl's) for the faults tests make.
inline constexpr std::string_view kResetText = "Recv failure: Connection reset by peer"; // FakeReply::reset()
inline constexpr std::string_view kDroppedText = "Empty reply from server";              // FakeReply::dropped()
// "Could not resolve host: <name>".
std::string unresolved_text(std::string_view host);

struct RecordedPart {
  std::string name;
  std::string file_name;
  std::string content_type;
  std::string content;
};

struct RecordedRequest {
  std::string method;
  std::string host;     // without a port
  std::string path;     // decoded, without the query
  std::string raw_path; // as sent, still percent-encoded
  std::string query;    // raw, without "?"
  HttpHeaders headers;
  std::string body;                // empty for multipart bodies: see parts
  std::vector<RecordedPart> parts; // multipart/form-data parts
  std::string_view header(std::string_view name) const { return find_header(headers, name); }
};

struct FakeReply {
  int status = 200;
  std::string body{};
  std::string content_type = "application/octet-stream";
  HttpHeaders headers{};
  // Faults.
  std::chrono::milliseconds chunk_delay{0}; // pause before each chunk of the body
  std::size_t chunk_size = 16 * 1024;       // used with chunk_delay and cut_after
  std::optional<std::size_t> cut_after{};   // announce the whole length, send this many bytes, drop
  bool stall_after_cut = false;             // ... or stay silent after them instead of dropping
  bool drop_connection = false;             // close the connection without a reply
  bool reset_connection = false;            // reset it (TCP RST) without a reply
  bool endless = false;                     // a chunked body of chunk_size pieces that never ends

  static FakeReply bytes(std::string body, int status = 200);
  static FakeReply json(std::string body, int status = 200);
  static FakeReply status_only(int status);
  static FakeReply redirect(std::string location, int status = 302);
  static FakeReply slow(std::string body, std::chrono::milliseconds per_chunk, std::size_t chunk_size = 1024);
  static FakeReply truncated(std::string body, std::size_t sent);
  // Sends the head and `sent` bytes of the body, then nothing more until the client goes.
  static FakeReply stalled(std::string body, std::size_t sent);
  static FakeReply dropped();
  static FakeReply reset();
  // Streams pieces of `chunk_size` bytes until the client goes (or a minute passes).
  static FakeReply endless_body(std::size_t chunk_size = 64 * 1024);
};

using FakeHandler = std::function<FakeReply(const RecordedRequest &)>;

// Env values that send the HTTP client to a fake.
struct FakeRouting {
  std::string connect_to; // KE_TEST_CONNECT_TO: "HOST:443:127.0.0.1:PORT,..." for every fake host
  std::string ca_file;    // KE_TEST_CA_FILE
  TestRouting client;     // the same, for HttpClient::set_test_routing
};

class FakeServer {
public:
  // Idle keep-alive connections are closed after `keep_alive` (real servers close
  // them too, anywhere from seconds to minutes).
  explicit FakeServer(std::chrono::seconds keep_alive = std::chrono::seconds(5));
  ~FakeServer();
  FakeServer(const FakeServer &) = delete;
  FakeServer &operator=(const FakeServer &) = delete;

  int port() const;
  FakeRouting routing() const;
  // "https://{host}{path}": the address a test hands to the code under test.
  static std::string url(std::string_view host, std::string_view path);

  // Any method; a later route for the same host and path replaces the earlier one.
  void on(std::string_view host, std::string path, FakeHandler handler);
  // A fixed 200 reply with these bytes.
  void file(std::string_view host, std::string path, std::string body);
  // Replies in turn, one per request; the last one repeats.
  void script(std::string_view host, std::string path, std::vector<FakeReply> replies);

  std::vector<RecordedRequest> requests() const;
  std::size_t count(std::string_view host, std::string_view path) const;
  void clear_log();
  // Closes every connection that is not serving a request now.
  void close_idle_connections();

  struct Impl;

private:
  std::unique_ptr<Impl> impl_;
};

// Points the shared HTTP client and the environment (for child processes) at the
// fake for the scope, then restores both.
class ScopedFakeRouting {
public:
  explicit ScopedFakeRouting(const FakeServer &fake) : ScopedFakeRouting(fake.routing()) {}
  explicit ScopedFakeRouting(const FakeRouting &routing);
  ~ScopedFakeRouting();
  ScopedFakeRouting(const ScopedFakeRouting &) = delete;
  ScopedFakeRouting &operator=(const ScopedFakeRouting &) = delete;

private:
  std::optional<TestRouting> previous_; // taken before the environment changes
  ScopedEnv connect_to_;
  ScopedEnv ca_file_;
};

} // namespace ke::test
