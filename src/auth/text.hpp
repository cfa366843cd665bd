#pragma once
// Reading the sign-in redirect's query.

#include <optional>
#include <string>
#include <string_view>

namespace ke {

// The decoded value of the first query parameter with this exact name; nothing when
// absent; the empty text when the decoded octets are not valid UTF-8.
std::optional<std::string> parse_query_param(std::string_view address, std::string_view name);

} // namespace ke
