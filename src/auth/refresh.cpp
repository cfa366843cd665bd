/*
 * Renews a stored account's tokens with its refresh token when they are near expiry, then reruns
 * the Xbox chain on the new ones.
 */
#include "auth/refresh.hpp"

#include "auth/client.hpp"
#include "auth/records.hpp"
#include "auth/text.hpp"
#include "core/text.hpp"
#include "auth/token_request.hpp"
#include "auth/xbox.hpp"
#include "i18n/i18n.hpp"

namespace ke {

Result<Account> refresh_login(const std::string &client_id, const Account &account, std::uint64_t now) {
  // Tokens still valid beyond the margin are returned unchanged, without any request.
  if (now + kRefreshMargin < account.expires_at) return account;

  std::string own_id = std::string(text::trim_unicode_space(client_id));
  // A live account, or a blank client id setting, refreshes through the live variant, which also
  // needs the redirect address in the form.
  SignInClient client = !account.live && !own_id.empty() ? own_sign_in_client(own_id) : live_sign_in_client();
  FormFields form = {
      {"client_id", client.client_id}, {"grant_type", "refresh_token"}, {"refresh_token", account.refresh_token}};
  if (client.live()) form.emplace_back("redirect_uri", client.redirect_uri);
  form.emplace_back("scope", client.scope);

  auto reply = post_form(client.token_endpoint, form);
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (!reply->ok()) return fail(tr("error.session_expired"));
  auto token = parse_ms_token(reply->body);
  if (!token) return std::unexpected(std::move(token.error()));
  return xbox_minecraft_login(token->access_token, token->refresh_token, client.live());
}

} // namespace ke
