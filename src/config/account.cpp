/*
 * Loads and saves the signed-in account as one JSON record whose fields kAccountSpec lists, with
 * both tokens stored as secrets. A read that yields anything but an Account gives no account.
 * Saving with no account deletes the file. A save whose record reports a lost secret writes
 * nothing, so the previous file stays.
 */
#include "config/account.hpp"

#include <system_error>

#include "config/paths.hpp"
#include "config/record.hpp"

namespace ke {
namespace {

// A token that this user cannot unprotect makes the whole file unusable.
constexpr SecretText kToken{.unreadable_as_empty = false};

// clang-format off
constexpr auto kAccountSpec = record_spec<Account>("Account",
    field("name", &Account::name, Text{}, Presence::Required),
    field("uuid", &Account::uuid, Text{}, Presence::Required),
    field("access_token", &Account::access_token, kToken, Presence::Required),
    field("refresh_token", &Account::refresh_token, kToken, Presence::Required),
    field("xuid", &Account::xuid, Text{}, Presence::Required),
    field("expires_at", &Account::expires_at, U64{}, Presence::Required),
    field("live", &Account::live, Flag{}));
// clang-format on

std::filesystem::path account_file() { return data_dir() / "account.json"; }

} // namespace

std::optional<Account> load_account() {
  auto read = read_record_file<Account>(account_file(),
                                        [](const Json &value) { return read_record(value, kAccountSpec, Account{}); });
  // Any other result of the read (missing, invalid or a token that cannot be unprotected) becomes
  // no account.
  if (auto *account = std::get_if<Account>(&read)) return std::move(*account);
  return std::nullopt;
}

void save_account(const std::optional<Account> &account) {
  if (!account) {
    std::error_code ignored;
    // A missing file and a failed removal are both ignored.
    std::filesystem::remove(account_file(), ignored);
    return;
  }
  WriteMode mode;
  OrderedJson value = write_record(*account, kAccountSpec, mode);
  // Rather the previous file than an account stored without its tokens.
  if (mode.secret_lost) return;
  (void)write_record_file(account_file(), value, {.holds_secret = true});
}

} // namespace ke
