#pragma once
// Web addresses taken apart without any network library: enough to decide where
// an address leads before anything is opened or loaded.

#include <optional>
#include <string>
#include <string_view>

namespace ke {

// An address split into its parts; none when it has no scheme.
struct AddressParts {
  std::string scheme; // lower-cased
  bool has_authority = false;
  bool has_userinfo = false;
  std::string host; // lower-cased
  std::optional<std::string> port;
  std::string rest; // path, query and fragment as written
};
std::optional<AddressParts> parse_address(std::string_view address);

// An https address with a host: the only kind the launcher fetches pictures from.
bool is_https_address(std::string_view address);

} // namespace ke
