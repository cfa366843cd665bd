// GET with the status check shared by the JSON and byte readers.

#include <algorithm>

#include "net/net.hpp"

namespace ke {

namespace {

// A reply's announced length sizes the buffer only up to this much; larger bodies grow as they arrive.
constexpr std::size_t max_reserved_bytes = 8u << 20;

// Streams the GET into a CappedBody. on_head drops a non-2xx reply before its body and pre-sizes
// the buffer from Content-Length. Afterwards, outcomes are checked in a fixed order: cancellation,
// then the cap, then no reply, then status, then a transfer error.
Result<std::string> get_checked(const std::string &url, std::size_t max_bytes) {
  CappedBody body{.max_bytes = max_bytes};
  BodySink sink{
      .on_head =
          [&](long status, const HttpHeaders &headers) {
            if (status < 200 || status > 299) return false; // the reply is dropped
            if (auto length = find_header(headers, "Content-Length"); !length.empty()) {
              std::size_t announced = 0;
              for (char c : length) {
                // Parsing stops at the first non-digit, or once the value passes 8 MiB, so a huge
                // length cannot overflow. For example, "12x" yields 12.
                if (c < '0' || c > '9' || announced > max_reserved_bytes) break;
                announced = announced * 10 + static_cast<std::size_t>(c - '0');
              }
              // Reserves the least of the three: 20 MiB announced with a 64 MiB cap reserves 8
              // MiB.
              body.bytes.reserve(std::min({announced, max_reserved_bytes, max_bytes}));
            }
            return true;
          },
      .on_chunk = [&](std::string_view chunk) { return body.append(chunk); },
  };
  StreamOutcome outcome = http_client().stream(HttpRequest{.url = url}, sink);
  if (outcome.cancelled) return fail(Error::cancelled());
  if (body.too_large) return fail(Error::msg(body_too_large_text(max_bytes)).context("GET " + url));
  if (!outcome.got_reply()) {
    Error error = outcome.error ? std::move(*outcome.error) : Error::msg("no reply");
    return fail(std::move(error).context("GET " + url));
  }
  // on_head's refusal ends the transfer, so a non-2xx status arrives here with an empty body.
  if (outcome.status < 200 || outcome.status > 299) return fail(failed_get_text(url, outcome.status));
  if (outcome.error) return fail(std::move(*outcome.error)); // broke while the body was read
  return std::move(body.bytes);
}

} // namespace

std::string body_too_large_text(std::size_t max_bytes) {
  // Exact MiB multiples print in MiB: 64 << 20 reads "64 MiB", 1000 reads "1000 bytes".
  if (max_bytes % (1u << 20) == 0) return "reply larger than " + std::to_string(max_bytes >> 20) + " MiB";
  return "reply larger than " + std::to_string(max_bytes) + " bytes";
}

bool CappedBody::append(std::string_view chunk) {
  // Compares against the room left rather than a sum, so it cannot overflow. A chunk that exactly
  // fills the cap is kept.
  if (chunk.size() > max_bytes - bytes.size()) {
    too_large = true;
    return false;
  }
  bytes.append(chunk);
  return true;
}

Result<std::string> get_bytes(const std::string &url, std::size_t max_bytes) { return get_checked(url, max_bytes); }

Result<Json> get_json(const std::string &url, std::size_t max_bytes) {
  auto body = get_checked(url, max_bytes);
  if (!body) return fail(std::move(body.error()));
  // When a key repeats, the later value replaces the earlier.
  return parse_json(*body, DuplicateKeys::LastWins);
}

} // namespace ke
