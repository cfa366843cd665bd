/*
 * Builds one sign-in attempt from three random UUIDs: the first two joined form the PKCE verifier,
 * the challenge is the unpadded base64url SHA-256 of that verifier, and the third is the state.
 */
#include "auth/attempt.hpp"

#include "core/hash.hpp"
#include "platform/random.hpp"

namespace ke {

std::string code_challenge(std::string_view verifier) { return base64url_encode(sha256_raw(verifier)); }

Result<LoginAttempt> make_login_attempt() {
  auto first = platform::random_uuid_hex();
  auto second = platform::random_uuid_hex();
  auto third = platform::random_uuid_hex();
  // All three values are checked before any is used, and the first error found is returned.
  for (auto *part : {&first, &second, &third})
    if (!*part) return std::unexpected(std::move(part->error()));
  LoginAttempt a;
  a.verifier = *first + *second;
  a.challenge = code_challenge(a.verifier);
  a.state = *third;
  return a;
}

} // namespace ke
