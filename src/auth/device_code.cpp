/*
 * Runs the device-code sign-in in two calls: request_device_code asks the identity platform for a
 * user code, and after the caller shows it, poll_device_code redeems the device code at the own
 * client's token endpoint and hands the tokens to the Xbox chain. Waits and the deadline come from
 * the given PollClock, so tests can run the poll without real time.
 */
#include "auth/device_code.hpp"

#include <algorithm>

#include "auth/client.hpp"
#include "auth/text.hpp"
#include "core/text.hpp"
#include "auth/token_request.hpp"
#include "auth/xbox.hpp"
#include "core/json.hpp"
#include "i18n/i18n.hpp"

namespace ke {

namespace {

// Floor on the poll interval, so a reply asking for 0 or 1 second still waits 2.
constexpr std::uint64_t kMinInterval = 2;
// RFC 8628: every "slow_down" answer adds five seconds to the interval.
constexpr std::uint64_t kSlowDownStep = 5;

} // namespace

Result<DeviceCode> request_device_code(const std::string &client_id) {
  std::string id = std::string(text::trim_unicode_space(client_id));
  if (id.empty()) return fail(tr("error.no_client_id"));
  auto reply = post_form(device_code_endpoint(), {{"client_id", id}, {"scope", std::string(kOwnClientScope)}});
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (!reply->ok()) return fail("device code request failed: " + reply->body);
  return parse_device_code(reply->body);
}

Result<Account> poll_device_code(const std::string &client_id, const DeviceCode &code, const PollClock &clock) {
  const SignInClient client = own_sign_in_client(std::string(text::trim_unicode_space(client_id)));
  // The deadline is checked only after a pending or slow_down answer; for example now 1000 and
  // expires_in 900 give 1900, and a pending answer seen at 1901 ends the poll as expired.
  const std::uint64_t deadline = clock.now() + code.expires_in;
  std::uint64_t interval = std::max(code.interval, kMinInterval);
  const FormFields form = {{"client_id", client.client_id},
                           {"grant_type", "urn:ietf:params:oauth:grant-type:device_code"},
                           {"device_code", code.device_code}};
  while (true) {
    clock.sleep(interval);
    auto reply = post_form(client.token_endpoint, form);
    if (!reply) return std::unexpected(std::move(reply.error()));
    if (reply->ok()) {
      auto token = parse_ms_token(reply->body);
      if (!token) return std::unexpected(std::move(token.error()));
      return xbox_minecraft_login(token->access_token, token->refresh_token, false);
    }
    auto answer = parse_json(reply->body);
    if (!answer || !answer->is_object() || !answer->contains("error") || !(*answer)["error"].is_string())
      return fail("login failed");
    const std::string error = (*answer)["error"].get<std::string>();
    // Only these two answers keep polling; any other error code ends the poll with that code in
    // the message.
    if (error != "authorization_pending" && error != "slow_down") return fail("login failed: " + error);
    if (clock.now() > deadline) return fail("login code expired");
    if (error == "slow_down") interval += kSlowDownStep;
  }
}

} // namespace ke
