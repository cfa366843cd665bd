#pragma once
// The device-code sign-in: the fallback when the sign-in window cannot be used
// and an own client id is set.

#include <string>

#include "auth/clock.hpp"
#include "auth/records.hpp"
#include "config/account.hpp"
#include "core/error.hpp"

namespace ke {

// Asks the identity platform for a user code. Errors: the translated
// "error.no_client_id" for an empty id (no request), "device code request failed:
// <reply body>", or the reading error.
Result<DeviceCode> request_device_code(const std::string &client_id);

// Polls the token endpoint every max(interval, 2) seconds (5 more after each
// "slow_down") until the user has entered the code, the code expired or a request
// failed; then the Xbox chain.
Result<Account> poll_device_code(const std::string &client_id, const DeviceCode &code,
                                 const PollClock &clock = system_poll_clock());

} // namespace ke
