#pragma once
// The interactive sign-in through the sign-in window process: build the authorize
// address, run the window, check the redirect, redeem the code, then the Xbox
// chain.

#include <expected>
#include <filesystem>
#include <string>
#include <variant>

#include "auth/attempt.hpp"
#include "auth/client.hpp"
#include "config/account.hpp"
#include "core/error.hpp"

namespace ke {

struct LoginError {
  // The window could not serve the sign-in (it lets the caller fall back to the
  // device code): the system's error text or "popup exited with ...".
  struct PopupUnavailable {
    std::string detail;
  };
  // The user closed the window.
  struct Cancelled {};
  // Anything else, with its chain of causes.
  struct Failed {
    Error error;
  };
  std::variant<PopupUnavailable, Cancelled, Failed> value;
};

// The authorize address of one attempt for the chosen client.
std::string authorize_address(const SignInClient &client, const LoginAttempt &attempt);

// `window_program` runs as `<program> --login-window <address> <redirect URI>`;
// empty means the launcher's own executable.
std::expected<Account, LoginError> login_with_browser(const std::string &client_id,
                                                      const std::filesystem::path &window_program = {});

} // namespace ke
