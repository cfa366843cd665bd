// The shared libcurl client. Connections belong to one thread each: every thread
// that makes requests keeps one multi handle (its own connection cache) and one
// easy handle, reused from request to request, so a download worker keeps its
// connection from file to file. Only the DNS cache and TLS sessions are shared
// between threads: libcurl does not support a connection cache shared by
// concurrent threads.

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stop_token>

#include "core/job_owner.hpp"
#include "net/net.hpp"

namespace ke {

namespace {

constexpr const char *user_agent = "Kelvane/0.1.0";
constexpr long request_time_limit_ms = 120'000;
constexpr long redirect_hop_limit = 10;
constexpr long chunk_size = 64 * 1024;
// A job's stop wakes its transfers at once; a caller's cancel flag has no wake-up
// of its own and is looked at this often while a transfer waits.
constexpr int cancel_check_ms = 50;

#ifdef KE_TEST_ROUTING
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
#endif

// Builds that run tests or benchmarks can be sent to a loopback fake from the
// environment; a shipped build never lets the environment reroute sign-in or
// trust another certificate authority.
std::optional<TestRouting> routing_from_env() {
#ifdef KE_TEST_ROUTING
  const char *connect_to = std::getenv("KE_TEST_CONNECT_TO");
  const char *ca_file = std::getenv("KE_TEST_CA_FILE");
  if (!connect_to && !ca_file) return std::nullopt;
  return TestRouting{split_commas(connect_to), ca_file ? ca_file : ""};
#else
  return std::nullopt;
#endif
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

// The calling thread's handles: its connection cache lives in `multi`.
struct ThreadHandles {
  CURLM *multi = curl_multi_init();
  CURL *easy = curl_easy_init();
  ~ThreadHandles() {
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
  }
};

// State of one streamed transfer, reached from libcurl's callbacks.
struct Transfer {
  const BodySink *sink;
  const std::atomic<bool> *cancel;
  CURL *handle;
  HttpHeaders headers{};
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

// Drives the prepared easy handle to its end on the thread's multi handle. The
// job's stop wakes the wait at once; the transfer is then abandoned (its
// connection closed) and counted as cancelled.
CURLcode perform(ThreadHandles &handles, Transfer &t) {
  CURLM *multi = handles.multi;
  if (curl_multi_add_handle(multi, handles.easy) != CURLM_OK) return CURLE_FAILED_INIT;
  std::stop_callback wake(current_job_stop_token(), [multi] { curl_multi_wakeup(multi); });
  CURLcode result = CURLE_OK;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    int queued = 0;
    bool done = false;
    while (CURLMsg *message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE) {
        result = message->data.result;
        done = true;
      }
    }
    if (done) break;
    if (t.cancel_requested()) {
      t.cancelled = true;
      break;
    }
    if (curl_multi_poll(multi, nullptr, 0, cancel_check_ms, nullptr) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
  }
  // An abandoned transfer may still be waiting for a name lookup; libcurl would
  // wait for its resolver thread, which the system's lookup can hold for seconds,
  // instead of leaving that thread to end by itself.
  if (t.cancelled) curl_easy_setopt(handles.easy, CURLOPT_QUICK_EXIT, 1L);
  curl_multi_remove_handle(multi, handles.easy);
  return result;
}

bool safe_to_repeat(const HttpRequest &request) {
  return request.method == "GET" || request.method == "HEAD" || request.repeatable;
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
    routing = routing_from_env();
  }

  static void lock(CURL *, curl_lock_data data, curl_lock_access, void *user) {
    static_cast<Impl *>(user)->share_locks[static_cast<size_t>(data)].lock();
  }
  static void unlock(CURL *, curl_lock_data data, void *user) {
    static_cast<Impl *>(user)->share_locks[static_cast<size_t>(data)].unlock();
  }

  ThreadHandles &thread_handles() {
    thread_local ThreadHandles handles;
    curl_easy_reset(handles.easy);
    return handles;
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
  ThreadHandles &handles = impl_->thread_handles();
  CURL *h = handles.easy;
  Transfer t{&sink, cancel, h};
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
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, chunk_size);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  // A reused connection that the server closed while it sat idle fails the next
  // request on it before any reply, and libcurl then sends the request once more
  // on a fresh connection. That is right for requests that are safe to send twice;
  // any other goes out once, on a connection of its own.
  if (!safe_to_repeat(request)) curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);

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

  const CURLcode code = perform(handles, t);
  curl_easy_setopt(h, CURLOPT_SHARE, nullptr); // a reset handle must not hold the share
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);

  StreamOutcome out;
  if (code == CURLE_OK && !t.stopped && !t.cancelled) t.deliver_head(); // a reply without a body
  out.status = t.head_delivered ? t.status : 0;
  out.stopped = t.stopped || t.cancelled;
  out.cancelled = t.cancelled;
  if (code != CURLE_OK && !out.stopped) {
    // The client's own words: each caller adds what it knows about the request.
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
