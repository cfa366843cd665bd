#pragma once
// Text helpers of the sign-in: white-space trimming of the client id, the
// percent-encoding of the authorize address and reading the redirect's query.

#include <optional>
#include <string>
#include <string_view>

namespace ke {

// Leading and trailing Unicode white space (the White_Space property) removed.
std::string trim_unicode_space(std::string_view text);

bool is_valid_utf8(std::string_view text);

// Every octet except A-Z a-z 0-9 - . _ ~ as %XX with upper-case hex digits.
std::string percent_encode(std::string_view text);

// The decoded value of the first query parameter with this exact name; nothing when
// absent; the empty text when the decoded octets are not valid UTF-8.
std::optional<std::string> parse_query_param(std::string_view address, std::string_view name);

} // namespace ke
