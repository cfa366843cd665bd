#pragma once
// The one-time values of one sign-in attempt (PKCE verifier and challenge, state).

#include <string>
#include <string_view>

#include "core/error.hpp"

namespace ke {

struct LoginAttempt {
  std::string verifier;  // 64 lower-case hex digits: two version-4 UUIDs in simple form
  std::string challenge; // unpadded base64url of SHA-256 over the verifier: 43 characters
  std::string state;     // a third UUID in simple form
};

// Fresh values from the system's random source.
Result<LoginAttempt> make_login_attempt();

// The S256 code challenge of a verifier (RFC 7636).
std::string code_challenge(std::string_view verifier);

} // namespace ke
