#include "support/fake_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>

#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "net/endpoints.hpp"
#include "support/fake_tls.hpp"

namespace ke::test {

namespace {

// Names only tests use, beside the production hosts.
constexpr const char *test_only_hosts[] = {"fake.test", "other.fake.test"};

// The constructor listens again on the bound socket with this backlog. The 64 pool threads let
// many slow or stalled replies run side by side.
constexpr int listen_backlog = 1024;
constexpr std::size_t server_threads = 64;
// A slow body never outlasts this, whatever the script says.
constexpr auto slow_body_limit = std::chrono::seconds(60);

// "fake.test:443" gives "fake.test". A Host containing "]", such as "[::1]:443", is returned
// whole.
std::string host_without_port(std::string host) {
  if (auto colon = host.rfind(':'); colon != std::string::npos && host.find(']') == std::string::npos) {
    host.resize(colon);
  }
  return host;
}

// The fake's accepted connections (local port `port`), or only the one whose peer
// uses `peer_port`. The library hands handlers no socket, so the open descriptors
// are searched.
std::vector<int> connections(int port, std::optional<int> peer_port = std::nullopt) {
  // Descriptor numbers are the entry names. Anything that is not a connected IPv4 socket is
  // skipped: the listening socket fails getpeername, and files fail getsockname. This process's
  // own client sockets have the fake's port as their peer rather than their local port, so they
  // are skipped too. A failed iteration just returns what was found.
  std::vector<int> out;
  std::error_code ec;
  for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_in local{}, peer{};
    socklen_t local_len = sizeof local, peer_len = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &local_len) != 0 || local.sin_family != AF_INET)
      continue;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peer_len) != 0) continue;
    if (ntohs(local.sin_port) != port) continue;
    if (peer_port && ntohs(peer.sin_port) != *peer_port) continue;
    out.push_back(fd);
  }
  return out;
}

// Shutdown wakes the thread serving a connection without closing the descriptor
// under it.
void shut_connections(int port, std::optional<int> peer_port = std::nullopt) {
  for (int fd : connections(port, peer_port)) ::shutdown(fd, SHUT_RDWR);
}

// Disconnecting a connected TCP socket sends a reset and leaves the descriptor to
// its owner.
void reset_connection(int port, int peer_port) {
  for (int fd : connections(port, peer_port)) {
    sockaddr unspecified{};
    unspecified.sa_family = AF_UNSPEC;
    ::connect(fd, &unspecified, sizeof unspecified);
  }
}

// The path is either exact or, ending in "*", a prefix. find() prefers an exact match, then the
// longest prefix.
struct Route {
  std::string host;
  std::string path; // ends with "*" for a prefix
  FakeHandler handler;
};

} // namespace

// Built once. Production hosts come first, then test-only ones; the first entry becomes the
// certificate's common name.
const std::vector<std::string> &fake_host_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (auto host : endpoints::service_hosts) out.emplace_back(host);
    for (const char *host : test_only_hosts) out.emplace_back(host);
    return out;
  }();
  return names;
}

const std::string &unresolvable_host() {
  // Sixty-four characters exceed the 63-character DNS label limit, so the resolver rejects the
  // name without a query.
  static const std::string name = std::string(64, 'n') + ".invalid";
  return name;
}

std::string unresolved_text(std::string_view host) { return "Could not resolve host: " + std::string(host); }

FakeReply FakeReply::bytes(std::string body, int status) {
  return FakeReply{.status = status, .body = std::move(body)};
}
FakeReply FakeReply::json(std::string body, int status) {
  return FakeReply{.status = status, .body = std::move(body), .content_type = "application/json"};
}
FakeReply FakeReply::status_only(int status) { return FakeReply{.status = status, .content_type = "text/plain"}; }
FakeReply FakeReply::redirect(std::string location, int status) {
  return FakeReply{.status = status, .content_type = "text/plain", .headers = {{"Location", std::move(location)}}};
}
FakeReply FakeReply::slow(std::string body, std::chrono::milliseconds per_chunk, std::size_t chunk_size) {
  return FakeReply{.body = std::move(body), .chunk_delay = per_chunk, .chunk_size = chunk_size};
}
// cut_after is set while chunk_delay stays 0, so send() still takes the provider path: it
// announces the full length and stops at `sent`.
FakeReply FakeReply::truncated(std::string body, std::size_t sent) {
  return FakeReply{.body = std::move(body), .cut_after = sent};
}
FakeReply FakeReply::stalled(std::string body, std::size_t sent) {
  return FakeReply{.body = std::move(body), .cut_after = sent, .stall_after_cut = true};
}
FakeReply FakeReply::endless_body(std::size_t chunk_size) {
  return FakeReply{.chunk_size = chunk_size, .endless = true};
}

// These carry no status or body, because send() acts on them before writing anything.
FakeReply FakeReply::dropped() { return FakeReply{.drop_connection = true}; }
FakeReply FakeReply::reset() { return FakeReply{.reset_connection = true}; }

// State shared by the accept thread, the pool threads and the test thread. `lock` guards routes,
// log and busy_peer_ports; `stopping` is atomic so content providers read it without the lock.
struct FakeServer::Impl {
  // Declared before `server`, which is built from it. The certificate is process-wide and made on
  // first use.
  const FakeTls &tls = fake_tls(fake_host_names());
  httplib::SSLServer server{tls.cert, tls.key};
  std::thread thread;
  int port = 0;
  int listen_fd = -1;
  std::atomic<bool> stopping{false};

  mutable std::mutex lock; // routes, log and busy connections
  std::vector<Route> routes;
  std::vector<RecordedRequest> log;
  // Each insert in handle() is matched by one erase of a single instance through find().
  std::multiset<int> busy_peer_ports; // connections whose request is being handled

  const Route *find(const std::string &host, const std::string &path) const {
    const Route *best = nullptr;
    for (const auto &route : routes) {
      if (route.host != host) continue;
      if (route.path == path) return &route;
      if (route.path.ends_with('*') &&
          path.starts_with(std::string_view(route.path).substr(0, route.path.size() - 1))) {
        if (!best || route.path.size() > best->path.size()) best = &route;
      }
    }
    return best;
  }

  // The request is logged before routing, so unrouted 404s and fault replies also show in
  // requests() and count().
  void handle(const httplib::Request &req, httplib::Response &res) {
    RecordedRequest record;
    record.method = req.method;
    record.host = host_without_port(req.get_header_value("Host"));
    record.path = req.path;
    record.raw_path = req.target.substr(0, req.target.find('?'));
    if (auto q = req.target.find('?'); q != std::string::npos) record.query = req.target.substr(q + 1);
    for (const auto &[name, value] : req.headers) record.headers.emplace_back(name, value);
    record.body = req.body;
    for (const auto &[name, file] : req.files) {
      record.parts.push_back({file.name, file.filename, file.content_type, file.content});
    }

    // The handler is copied under the lock and called outside it, so a blocking handler or a
    // concurrent on() holds up neither other requests nor the test thread.
    FakeHandler handler;
    {
      std::lock_guard guard(lock);
      log.push_back(record);
      if (const Route *route = find(record.host, record.path)) handler = route->handler;
      busy_peer_ports.insert(req.remote_port);
    }
    // The destructor clears the busy mark however handle() leaves, even when a handler throws.
    struct Idle {
      Impl &impl;
      int port;
      ~Idle() {
        std::lock_guard guard(impl.lock);
        impl.busy_peer_ports.erase(impl.busy_peer_ports.find(port));
      }
    } idle_after{*this, req.remote_port};
    FakeReply reply =
        handler ? handler(record) : FakeReply{.status = 404, .body = "not found", .content_type = "text/plain"};
    send(req, res, std::move(reply));
  }

  void send(const httplib::Request &req, httplib::Response &res, FakeReply reply) {
    if (reply.drop_connection) {
      // Only this request's connection, matched by client port, is shut. Returning without content
      // leaves the library facing a closed socket.
      shut_connections(req.local_port, req.remote_port);
      return;
    }
    if (reply.reset_connection) {
      reset_connection(req.local_port, req.remote_port);
      return;
    }
    res.status = reply.status;
    for (const auto &[name, value] : reply.headers) res.set_header(name, value);
    if (reply.endless) {
      // A chunk size of 0 becomes 1 so each call still writes something.
      const std::string piece(std::max<std::size_t>(reply.chunk_size, 1), 'x');
      const auto deadline = std::chrono::steady_clock::now() + slow_body_limit;
      res.set_chunked_content_provider(reply.content_type.c_str(),
                                       [this, piece, deadline](std::size_t, httplib::DataSink &sink) {
                                         // Returning false ends the chunked stream. It stops a
                                         // minute after the reply began, or at once when the
                                         // destructor sets stopping.
                                         if (stopping || std::chrono::steady_clock::now() > deadline) return false;
                                         return sink.write(piece.data(), piece.size());
                                       });
      return;
    }
    // With no delay and no cut, the whole body is set at once with its real length.
    if (reply.chunk_delay.count() == 0 && !reply.cut_after) {
      res.set_content(reply.body, reply.content_type.c_str());
      return;
    }
    // Held by shared_ptr so the provider keeps the body alive after send() returns.
    auto body = std::make_shared<std::string>(std::move(reply.body));
    const std::size_t length = body->size();
    // Content-Length stays `length` while only stop_at bytes go out. With a 100-byte body,
    // cut_after 40 and chunk 16, the writes are 16, 16 and 8 bytes, and at offset 40 it returns
    // false.
    const std::size_t stop_at = reply.cut_after ? std::min(*reply.cut_after, length) : length;
    const std::size_t chunk = std::max<std::size_t>(reply.chunk_size, 1);
    const auto delay = reply.chunk_delay;
    const bool stall = reply.stall_after_cut;
    const auto deadline = std::chrono::steady_clock::now() + slow_body_limit;
    res.set_content_provider(
        length, reply.content_type.c_str(),
        [this, body, stop_at, chunk, delay, stall, deadline](std::size_t offset, std::size_t, httplib::DataSink &sink) {
          const auto client_stays = [&] {
            return !stopping && sink.is_writable() && std::chrono::steady_clock::now() <= deadline;
          };
          if (offset >= stop_at) { // cut short: the connection closes, at once or once the client goes
            while (stall && client_stays()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return false;
          }
          // The delay is slept in 5 ms steps with a check between them, so a departing client, the
          // destructor or the deadline ends the reply within about 5 ms. A delay of 12 ms sleeps
          // three times, 15 ms in all.
          for (auto waited = std::chrono::milliseconds(0); waited < delay; waited += std::chrono::milliseconds(5)) {
            if (!client_stays()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
          std::size_t n = std::min(chunk, stop_at - offset);
          return sink.write(body->data() + offset, n);
        });
  }
};

FakeServer::FakeServer(std::chrono::seconds keep_alive) : impl_(std::make_unique<Impl>()) {
  // Writes to a connection the client already closed must fail, not end the test.
  ::signal(SIGPIPE, SIG_IGN);
  auto &server = impl_->server;
  if (!server.is_valid()) throw std::runtime_error("fake server: TLS setup failed");
  // Replaces the library's task queue with 64 threads.
  server.new_task_queue = [] { return new httplib::ThreadPool(server_threads); };
  server.set_tcp_nodelay(true);
  // The huge count means connections close only through the idle timeout, not after some number of
  // requests.
  server.set_keep_alive_max_count(100000);
  server.set_keep_alive_timeout(static_cast<time_t>(keep_alive.count()));
  // 256 MiB, so large uploads are accepted.
  server.set_payload_max_length(256u << 20);
  // Runs on the socket made while binding, and records it so the backlog can be raised after
  // bind_to_any_port.
  server.set_socket_options([impl = impl_.get()](socket_t fd) {
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    impl->listen_fd = fd;
  });
  auto handler = [impl = impl_.get()](const httplib::Request &req, httplib::Response &res) { impl->handle(req, res); };
  server.Get(".*", handler);
  server.Post(".*", handler);
  server.Put(".*", handler);
  server.Delete(".*", handler);
  server.Patch(".*", handler);
  server.Options(".*", handler);

  // An ephemeral port is chosen; a value of 0 or less means binding failed.
  impl_->port = server.bind_to_any_port("127.0.0.1");
  if (impl_->port <= 0) throw std::runtime_error("fake server: cannot bind 127.0.0.1");
  // The library listens with a tiny backlog; parallel clients need a deep one.
  if (impl_->listen_fd >= 0) ::listen(impl_->listen_fd, listen_backlog);
  impl_->thread = std::thread([impl = impl_.get()] { impl->server.listen_after_bind(); });
  // stop() is ignored until the accept loop runs, so a quick destructor could hang.
  for (int i = 0; i < 5000 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeServer::~FakeServer() {
  // Set first so slow, stalled and endless providers return false and their pool threads can
  // finish before the join.
  impl_->stopping = true;
  impl_->server.stop();
  // Idle keep-alive connections would otherwise hold the server for seconds.
  shut_connections(impl_->port);
  if (impl_->thread.joinable()) impl_->thread.join();
}

int FakeServer::port() const { return impl_->port; }

FakeRouting FakeServer::routing() const {
  FakeRouting out;
  for (const auto &host : fake_host_names()) {
    if (!out.connect_to.empty()) out.connect_to += ',';
    out.client.connect_to.push_back(host + ":443:127.0.0.1:" + std::to_string(impl_->port));
    out.connect_to += out.client.connect_to.back();
  }
  out.ca_file = impl_->tls.ca_file.string();
  out.client.ca_file = out.ca_file;
  return out;
}

std::string FakeServer::url(std::string_view host, std::string_view path) {
  return "https://" + std::string(host) + std::string(path);
}

void FakeServer::on(std::string_view host, std::string path, FakeHandler handler) {
  std::lock_guard guard(impl_->lock);
  auto &routes = impl_->routes;
  std::erase_if(routes, [&](const Route &r) { return r.host == host && r.path == path; });
  routes.push_back({std::string(host), std::move(path), std::move(handler)});
}

void FakeServer::file(std::string_view host, std::string path, std::string body) {
  on(host, std::move(path), [body = std::move(body)](const RecordedRequest &) { return FakeReply::bytes(body); });
}

// State and replies sit in shared_ptrs so copies of the handler share one counter. The index is
// clamped: with two replies, requests 1, 2 and 3 get replies 0, 1 and 1.
void FakeServer::script(std::string_view host, std::string path, std::vector<FakeReply> replies) {
  if (replies.empty()) throw std::invalid_argument("fake server: empty script");
  auto state = std::make_shared<std::pair<std::mutex, std::size_t>>();
  auto shared = std::make_shared<std::vector<FakeReply>>(std::move(replies));
  on(host, std::move(path), [state, shared](const RecordedRequest &) {
    std::lock_guard guard(state->first);
    std::size_t i = std::min(state->second++, shared->size() - 1);
    return (*shared)[i];
  });
}

// Returns a copy, so the test can read it while requests keep arriving.
std::vector<RecordedRequest> FakeServer::requests() const {
  std::lock_guard guard(impl_->lock);
  return impl_->log;
}

// Matches the decoded path exactly, so requests under a prefix route are counted one path at a
// time.
std::size_t FakeServer::count(std::string_view host, std::string_view path) const {
  std::lock_guard guard(impl_->lock);
  return static_cast<std::size_t>(
      std::ranges::count_if(impl_->log, [&](const RecordedRequest &r) { return r.host == host && r.path == path; }));
}

void FakeServer::clear_log() {
  std::lock_guard guard(impl_->lock);
  impl_->log.clear();
}

void FakeServer::close_idle_connections() {
  // With the lock held, handle() cannot mark a connection busy during the scan.
  std::lock_guard guard(impl_->lock);
  for (int fd : connections(impl_->port)) {
    sockaddr_in peer{};
    socklen_t peer_len = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peer_len) != 0) continue;
    if (!impl_->busy_peer_ports.contains(ntohs(peer.sin_port))) ::shutdown(fd, SHUT_RDWR);
  }
}

// previous_ is initialised before the two ScopedEnv members change the environment, following
// member order.
ScopedFakeRouting::ScopedFakeRouting(const FakeRouting &routing)
    : previous_(http_client().test_routing()), connect_to_("KE_TEST_CONNECT_TO", routing.connect_to),
      ca_file_("KE_TEST_CA_FILE", routing.ca_file) {
  http_client().set_test_routing(routing.client);
}

// The ScopedEnv members restore the environment after this body runs.
ScopedFakeRouting::~ScopedFakeRouting() { http_client().set_test_routing(previous_); }

} // namespace ke::test
