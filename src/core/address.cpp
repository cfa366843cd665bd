/*
 * Splits an address at its first colon into a lower-cased scheme and the rest. When the rest
 * starts with "//", the authority up to the first '/', '?' or '#' is split into a user part, a
 * host and a port. is_https_address builds on parse_address and accepts only https with a
 * non-empty host.
 */
#include "core/address.hpp"

#include <cctype>

namespace ke {
namespace {

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char &c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool valid_scheme(std::string_view scheme) {
  // A scheme must start with a letter, so "1x:" or an empty scheme (":x") gives none.
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
  for (char c : scheme)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  return true;
}

} // namespace

std::optional<AddressParts> parse_address(std::string_view address) {
  auto colon = address.find(':');
  if (colon == std::string_view::npos || !valid_scheme(address.substr(0, colon))) return std::nullopt;
  AddressParts parts;
  parts.scheme = lower_ascii(address.substr(0, colon));
  std::string_view rest = address.substr(colon + 1);
  if (rest.starts_with("//")) {
    parts.has_authority = true;
    rest.remove_prefix(2);
    auto end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    // With no '/', '?' or '#', the authority runs to the end and rest is empty.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    // The host is what follows the last "@"; everything before it is a user part.
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
      parts.has_userinfo = true;
      authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    // Unbracketed hosts split at the last colon: "a:b:80" gives host "a:b" and port "80".
    if (!authority.starts_with('[')) {
      if (auto port = authority.rfind(':'); port != std::string_view::npos) {
        parts.port = std::string(authority.substr(port + 1));
        host = authority.substr(0, port);
      }
    } else if (auto close = authority.find(']'); close != std::string_view::npos) {
      host = authority.substr(0, close + 1);
      if (close + 1 < authority.size() && authority[close + 1] == ':')
        parts.port = std::string(authority.substr(close + 2));
    }
    parts.host = lower_ascii(host);
  }
  parts.rest = std::string(rest);
  return parts;
}

bool is_https_address(std::string_view address) {
  auto parts = parse_address(address);
  // "https:example" fails here because, without "//", it has no authority.
  return parts && parts->scheme == "https" && parts->has_authority && !parts->host.empty();
}

} // namespace ke
