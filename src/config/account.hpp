#pragma once
// The signed-in account (account.json). Signed out is the absence of an account.

#include <cstdint>
#include <optional>
#include <string>

namespace ke {

struct Account {
  std::string name;
  std::string uuid;
  // Secrets: stored protected, never logged or shown.
  std::string access_token;
  std::string refresh_token;
  // Empty when the Xbox authorization carried none.
  std::string xuid;
  // Seconds since the Unix epoch when access_token expires.
  std::uint64_t expires_at = 0;
  // Signed in through the built-in public client (true) or the user's own client id.
  bool live = false;

  bool operator==(const Account &) const = default;
};

// account.json below the data folder: none when missing, unreadable, invalid
// (moved aside) or when a token cannot be unprotected.
std::optional<Account> load_account();

// With an account: writes account.json atomically, 0600, tokens protected. With
// none: deletes account.json. Failures are ignored.
void save_account(const std::optional<Account> &account);

} // namespace ke
