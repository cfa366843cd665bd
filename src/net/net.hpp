#pragma once
// The launcher's one HTTP client and everything built on it: plain requests,
// JSON and byte GETs, checked single downloads and parallel batches.
//
// Requests are blocking and made from job and download threads only. Every
// request and redirect is https; certificates are always checked.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/json.hpp"

namespace ke {

// Header lines in the order given; names compare case-insensitively on lookup.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// Case-insensitive lookup of the first header with this name; empty when absent.
std::string_view find_header(const HttpHeaders &headers, std::string_view name);

// One part of a multipart/form-data body.
struct FormPart {
  std::string name;
  std::string data;
  std::string file_name{};    // empty: a plain field
  std::string content_type{}; // empty: left to the client
};

struct HttpRequest {
  std::string method = "GET"; // GET, POST, PUT, DELETE, ...
  std::string url{};
  HttpHeaders headers{};        // beyond the client's own (user agent)
  std::string body{};           // sent as is when not empty (set Content-Type in headers)
  std::vector<FormPart> form{}; // when not empty: a multipart/form-data body instead of `body`
  // Off for requests carrying a secret header: libcurl would send it on to
  // whatever host a redirect names. A redirect is then the reply itself.
  bool follow_redirects = true;
  // A POST that only looks things up is safe to send twice, as GET and HEAD are:
  // it gets one more try when a reused connection turns out to be closed.
  bool repeatable = false;
};

struct HttpResponse {
  long status = 0;
  HttpHeaders headers{}; // of the final reply after redirects
  std::string body{};
  std::string_view header(std::string_view name) const { return find_header(headers, name); }
  bool ok() const { return status >= 200 && status <= 299; }
};

// Where a streamed reply goes. Either callback may return false to stop the transfer.
struct BodySink {
  // Called once, when the final reply's status line and headers have arrived.
  std::function<bool(long status, const HttpHeaders &headers)> on_head{};
  // Called for each piece of the body (at most 64 KiB).
  std::function<bool(std::string_view chunk)> on_chunk{};
};

// What a streamed transfer came to.
struct StreamOutcome {
  long status = 0;            // 0 when no reply arrived
  bool stopped = false;       // a sink callback or the cancel flag ended it
  bool cancelled = false;     // the cancel flag ended it
  std::optional<Error> error; // a failure of the transfer in the client's own words (not set when stopped)
  bool got_reply() const { return status != 0; }
};

// Test-only routing: production host names stay on the wire, connections go to a
// loopback fake and TLS is checked against the test CA.
struct TestRouting {
  std::vector<std::string> connect_to{}; // "HOST:PORT:ADDR:PORT" entries
  std::string ca_file{};                 // PEM bundle; empty: the system's roots
};

// The most a reply body read into memory may hold unless a call says otherwise.
inline constexpr std::size_t kMaxBodyBytes = 64u << 20;

// "reply larger than 64 MiB": a body past its cap.
std::string body_too_large_text(std::size_t max_bytes);

// A reply body read into memory up to `max_bytes`: append() serves as a sink's
// on_chunk, keeping each piece while the body fits and ending the transfer, with
// too_large set, once it would grow past the cap.
struct CappedBody {
  std::size_t max_bytes = kMaxBodyBytes;
  std::string bytes{};
  bool too_large = false;
  bool append(std::string_view chunk);
};

class HttpClient {
public:
  // Sends the request and reads the whole reply. Fails only when no complete reply
  // arrived (the client's own error text, without context: libcurl's words) or the
  // body grows past kMaxBodyBytes; any status is a reply.
  Result<HttpResponse> send(const HttpRequest &request);

  // Sends the request and hands the reply to `sink` piece by piece. The optional
  // cancel flag is checked while waiting and before each piece; the calling job's
  // stop ends the transfer at once.
  StreamOutcome stream(const HttpRequest &request, const BodySink &sink, const std::atomic<bool> *cancel = nullptr);

  // Replaces the routing taken from KE_TEST_CONNECT_TO / KE_TEST_CA_FILE at first
  // use; nullopt goes back to plain routing. For tests only.
  void set_test_routing(std::optional<TestRouting> routing);
  std::optional<TestRouting> test_routing() const;

  struct Impl;
  explicit HttpClient(Impl *impl) : impl_(impl) {}

private:
  Impl *impl_; // lives for the whole run
};

// The shared client, built once on first use by whichever thread comes first.
HttpClient &http_client();

// "404 Not Found"; "299 <unknown status code>" for numbers without a standard phrase.
std::string status_text(long status);
// "GET {} -> {}": a GET answered with a status outside 2xx.
std::string failed_get_text(std::string_view url, long status);

// application/x-www-form-urlencoded body from name/value pairs, in the given order.
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>> &fields);

// GET with the status check: "GET {}" around a failed send or a body past
// `max_bytes` ("reply larger than …"), "GET {} -> {}" for a status outside 2xx;
// read and parse failures carry no context. A stopped job's request ends as
// "cancelled".
Result<Json> get_json(const std::string &url, std::size_t max_bytes = kMaxBodyBytes);
Result<std::string> get_bytes(const std::string &url, std::size_t max_bytes = kMaxBodyBytes);

// One file to fetch. An absent or empty sha1 means nothing is compared.
struct DownloadItem {
  std::string url{};
  std::filesystem::path dest{};
  std::optional<std::string> sha1{};
};

// Fetches the item unless it is present and correct; up to 3 attempts; the file
// arrives at `dest` in one rename. Errors: "cancelled" (Error::cancelled()),
// "GET {} -> {}", "hash mismatch for {}", or the client's or file system's own.
Status download_file(const DownloadItem &item, const std::atomic<bool> *cancel = nullptr);

// Progress of a batch, called from worker threads one call at a time, counts in
// order: finished items and the total.
using CountProgress = std::function<void(std::size_t done, std::size_t total)>;
// The fraction form: finished items divided by the total.
using FractionProgress = std::function<void(float fraction)>;

// Fetches every item with 16 worker threads (the first item of each destination
// wins). Errors: "cancelled", or "{} downloads failed, first: {}".
Status download_all(std::vector<DownloadItem> items, const CountProgress &progress,
                    const std::atomic<bool> *cancel = nullptr);
Status download_all(std::vector<DownloadItem> items, const FractionProgress &progress,
                    const std::atomic<bool> *cancel = nullptr);

} // namespace ke
