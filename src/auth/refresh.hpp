#pragma once
// Keeps a stored account usable: near its expiry, redeem the refresh token and run
// the Xbox chain again.

#include <cstdint>
#include <string>

#include "auth/clock.hpp"
#include "config/account.hpp"
#include "core/error.hpp"

namespace ke {

// Seconds before expiry at which an account is refreshed.
inline constexpr std::uint64_t kRefreshMargin = 300;

// The same account when now + 300 is before its expiry; otherwise a new account
// from the refresh token, at the own-client endpoint when the account was signed
// in with an own client id and one is still set, else at the live endpoint. A
// refused refresh token gives the translated "error.session_expired".
Result<Account> refresh_login(const std::string &client_id, const Account &account, std::uint64_t now = unix_now());

} // namespace ke
