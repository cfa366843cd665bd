/*
 * Pulls one parameter out of a redirect address: the text after '?' and before '#' is split on
 * '&', and the first piece whose name matches exactly is percent-decoded.
 */
#include "auth/text.hpp"

#include "core/text.hpp"

namespace ke {

std::optional<std::string> parse_query_param(std::string_view address, std::string_view name) {
  auto q = address.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view query = address.substr(q + 1);
  query = query.substr(0, query.find('#'));
  while (true) {
    auto amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    auto eq = piece.find('=');
    if (eq != std::string_view::npos && piece.substr(0, eq) == name) {
      std::string value = text::percent_decode(piece.substr(eq + 1), true);
      // A value that is present but not UTF-8 gives empty text, unlike the absent case.
      if (!text::is_valid_utf8(value)) return std::string();
      return value;
    }
    if (amp == std::string_view::npos) return std::nullopt;
    query = query.substr(amp + 1);
  }
}

} // namespace ke
