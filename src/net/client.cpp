// The shared libcurl client: one share handle (DNS, TLS sessions, connections)
// behind per-kind locks, and one easy handle per thread, reset for each request.

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "core/job_owner.hpp"
#include "net/net.hpp"

namespace ke {

namespace {

constexpr const char *user_agent = "Kelvane/0.1.0";
constexpr long request_time_limit_ms = 120'000;
constexpr long redirect_hop_limit = 10;
constexpr long chunk_size = 64 * 1024;
// Idle connections kept for reuse across all threads (16 batch workers plus jobs).
constexpr long pooled_connections = 64;

std::vector<std::string> split_commas(const char *text) {
  std::vector<std::string> out;
  if (!text) return out;
  std::string_view rest = text;
  while (!rest.empty()) {
    auto comma = rest.find(',');
    auto entry = rest.substr(0, comma);
    if (!entry.empty()) out.emplace_back(entry);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return out;
}

std::optional<TestRouting> routing_from_env() {
  const char *connect_to = std::getenv("KE_TEST_CONNECT_TO");
  const char *ca_file = std::getenv("KE_TEST_CA_FILE");
  if (!connect_to && !ca_file) return std::nullopt;
  return TestRouting{split_commas(connect_to), ca_file ? ca_file : ""};
}

struct SList {
  curl_slist *list = nullptr;
  ~SList() { curl_slist_free_all(list); }
  void add(const std::string &line) { list = curl_slist_append(list, line.c_str()); }
};

struct Mime {
  curl_mime *mime = nullptr;
  ~Mime() { curl_mime_free(mime); }
};

// One easy handle per thread, so a thread's requests reuse its buffers.
struct EasyHandle {
  CURL *handle = curl_easy_init();
  ~EasyHandle() { curl_easy_cleanup(handle); }
};

// State of one streamed transfer, reached from libcurl's callbacks.
struct Transfer {
  const BodySink *sink;
  const std::atomic<bool> *cancel;
  CURL *handle;
  HttpHeaders headers;
  bool head_delivered = false;
  long status = 0;
  bool stopped = false;
  bool cancelled = false;

  // The job's own stop request ends its requests too, so that a hanging transfer
  // never holds up the launcher's shutdown.
  bool cancel_requested() const {
    return (cancel && cancel->load(std::memory_order_relaxed)) || current_job_stop_requested();
  }

  // The head of the final reply is known once its body starts or the transfer ends.
  bool deliver_head() {
    if (head_delivered) return true;
    head_delivered = true;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (sink->on_head && !sink->on_head(status, headers)) {
      stopped = true;
      return false;
    }
    return true;
  }
};

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

size_t on_header(char *data, size_t size, size_t count, void *user) {
  auto *t = static_cast<Transfer *>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    t->headers.clear(); // a new reply (after a redirect or an interim 1xx)
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    t->headers.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
  }
  return size * count;
}

size_t on_body(char *data, size_t size, size_t count, void *user) {
  auto *t = static_cast<Transfer *>(user);
  if (t->cancel_requested()) {
    t->cancelled = true;
    return CURL_WRITEFUNC_ERROR;
  }
  if (!t->deliver_head()) return CURL_WRITEFUNC_ERROR;
  if (t->sink->on_chunk && !t->sink->on_chunk(std::string_view(data, size * count))) {
    t->stopped = true;
    return CURL_WRITEFUNC_ERROR;
  }
  return size * count;
}

// Called while waiting as well, so a stalled transfer still sees the cancel flag.
int on_progress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto *t = static_cast<Transfer *>(user);
  if (t->cancel_requested()) {
    t->cancelled = true;
    return 1;
  }
  return 0;
}

} // namespace

struct HttpClient::Impl {
  CURLSH *share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks;
  mutable std::mutex routing_lock;
  std::optional<TestRouting> routing;

  Impl() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Impl::lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    routing = routing_from_env();
  }

  static void lock(CURL *, curl_lock_data data, curl_lock_access, void *user) {
    static_cast<Impl *>(user)->share_locks[static_cast<size_t>(data)].lock();
  }
  static void unlock(CURL *, curl_lock_data data, void *user) {
    static_cast<Impl *>(user)->share_locks[static_cast<size_t>(data)].unlock();
  }

  CURL *thread_handle() {
    thread_local EasyHandle easy;
    curl_easy_reset(easy.handle);
    return easy.handle;
  }
};

std::string_view find_header(const HttpHeaders &headers, std::string_view name) {
  auto same = [&](const std::string &candidate) {
    return std::ranges::equal(candidate, name, [](char a, char b) {
      return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
  };
  for (const auto &[key, value] : headers) {
    if (same(key)) return value;
  }
  return {};
}

HttpClient &http_client() {
  // Built once, never dropped: every thread may hold a request until the end.
  static HttpClient client(new HttpClient::Impl());
  return client;
}

void HttpClient::set_test_routing(std::optional<TestRouting> routing) {
  std::lock_guard lock(impl_->routing_lock);
  impl_->routing = std::move(routing);
}

std::optional<TestRouting> HttpClient::test_routing() const {
  std::lock_guard lock(impl_->routing_lock);
  return impl_->routing;
}

StreamOutcome HttpClient::stream(const HttpRequest &request, const BodySink &sink, const std::atomic<bool> *cancel) {
  CURL *h = impl_->thread_handle();
  Transfer t{&sink, cancel, h, {}};
  char error_text[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(h, CURLOPT_SHARE, impl_->share);
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_USERAGENT, user_agent);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, request_time_limit_ms);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, redirect_hop_limit);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_MAXCONNECTS, pooled_connections);
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, chunk_size);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);

  SList connect_to;
  std::string ca_file;
  if (auto routing = test_routing()) {
    for (const auto &entry : routing->connect_to) connect_to.add(entry);
    ca_file = routing->ca_file;
  }
  if (connect_to.list) curl_easy_setopt(h, CURLOPT_CONNECT_TO, connect_to.list);
  if (!ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, ca_file.c_str());

  SList headers;
  for (const auto &[name, value] : request.headers) {
    // "Name;" is libcurl's way of sending a header with an empty value.
    headers.add(value.empty() ? name + ";" : name + ": " + value);
  }
  headers.add("Expect:"); // no 100-continue round trip before bodies
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);

  Mime mime;
  if (!request.form.empty()) {
    mime.mime = curl_mime_init(h);
    for (const auto &part : request.form) {
      curl_mimepart *p = curl_mime_addpart(mime.mime);
      curl_mime_name(p, part.name.c_str());
      curl_mime_data(p, part.data.data(), part.data.size());
      if (!part.file_name.empty()) curl_mime_filename(p, part.file_name.c_str());
      if (!part.content_type.empty()) curl_mime_type(p, part.content_type.c_str());
    }
    curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.mime);
  } else if (request.method == "POST" || !request.body.empty()) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
  }
  if (request.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (request.method == "GET" && request.body.empty() && request.form.empty()) {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (request.method != "POST") {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  CURLcode code = curl_easy_perform(h);
  curl_easy_setopt(h, CURLOPT_SHARE, nullptr); // a reset handle must not hold the share
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);

  StreamOutcome out;
  if (code == CURLE_OK && !t.stopped && !t.cancelled) t.deliver_head(); // a reply without a body
  out.status = t.head_delivered ? t.status : 0;
  out.stopped = t.stopped || t.cancelled;
  out.cancelled = t.cancelled;
  if (code != CURLE_OK && !out.stopped) {
    out.error = Error::msg(error_text[0] ? std::string(error_text) : std::string(curl_easy_strerror(code)));
  }
  return out;
}

Result<HttpResponse> HttpClient::send(const HttpRequest &request) {
  HttpResponse response;
  CappedBody body;
  BodySink sink{
      .on_head =
          [&](long status, const HttpHeaders &headers) {
            response.status = status;
            response.headers = headers;
            return true;
          },
      .on_chunk = [&](std::string_view chunk) { return body.append(chunk); },
  };
  StreamOutcome outcome = stream(request, sink);
  if (outcome.cancelled) return fail(Error::cancelled());
  if (body.too_large) return fail(body_too_large_text(body.max_bytes));
  if (outcome.error) return fail(std::move(*outcome.error));
  response.body = std::move(body.bytes);
  return response;
}

std::string form_urlencode(const std::vector<std::pair<std::string, std::string>> &fields) {
  static constexpr char hex[] = "0123456789ABCDEF";
  auto encode = [](std::string &out, std::string_view text) {
    for (unsigned char c : text) {
      if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '*') {
        out += static_cast<char>(c);
      } else if (c == ' ') {
        out += '+';
      } else {
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
      }
    }
  };
  std::string out;
  for (const auto &[name, value] : fields) {
    if (!out.empty()) out += '&';
    encode(out, name);
    out += '=';
    encode(out, value);
  }
  return out;
}

} // namespace ke
