#pragma once
// Per-user data protection: bytes sealed so that only this user on this machine can
// open them again (AES-256-GCM under a per-user key). The key lives in the Secret
// Service when one is reachable, else in a file readable by the user alone in
// the user's configuration folder ($XDG_CONFIG_HOME/kelvane), never in the data folder.

#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace ke::platform {

// Seals the bytes; fails when no key can be found or made.
Result<std::string> protect_data(std::string_view plain);

// Opens sealed bytes; none when they were sealed under another key (another user
// or machine), were altered, or are malformed.
std::optional<std::string> unprotect_data(std::string_view sealed);

} // namespace ke::platform
