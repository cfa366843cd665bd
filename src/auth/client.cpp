/*
 * Builds the endpoint sets of the two sign-in client variants from the shared host names, and
 * picks between them by whether the configured client id is blank after trimming. Each
 * SignInClient is returned by value, so callers may change their copy freely.
 */
#include "auth/client.hpp"

#include "auth/endpoints.hpp"
#include "auth/text.hpp"
#include "core/text.hpp"

namespace ke {

namespace {

std::string https(std::string_view host, std::string_view path) {
  return "https://" + std::string(host) + std::string(path);
}

} // namespace

SignInClient own_sign_in_client(std::string_view trimmed_client_id) {
  return {
      .variant = ClientVariant::OwnClient,
      .client_id = std::string(trimmed_client_id),
      .authorize_endpoint = https(endpoints::identity_platform_host, "/consumers/oauth2/v2.0/authorize"),
      .token_endpoint = https(endpoints::identity_platform_host, "/consumers/oauth2/v2.0/token"),
      .redirect_uri = https(endpoints::identity_platform_host, "/common/oauth2/nativeclient"),
      .scope = std::string(kOwnClientScope),
  };
}

SignInClient live_sign_in_client() {
  return {
      .variant = ClientVariant::Live,
      .client_id = std::string(endpoints::public_client_id),
      .authorize_endpoint = https(endpoints::account_service_host, "/oauth20_authorize.srf"),
      .token_endpoint = https(endpoints::account_service_host, "/oauth20_token.srf"),
      .redirect_uri = https(endpoints::account_service_host, "/oauth20_desktop.srf"),
      .scope = "service::" + std::string(endpoints::xbox_user_auth_host) + "::MBI_SSL",
  };
}

// Trims Unicode spaces first, so an id made only of spaces counts as empty and selects the live
// variant.
SignInClient choose_sign_in_client(std::string_view raw_client_id) {
  std::string trimmed = std::string(text::trim_unicode_space(raw_client_id));
  return trimmed.empty() ? live_sign_in_client() : own_sign_in_client(trimmed);
}

std::string device_code_endpoint() {
  return https(endpoints::identity_platform_host, "/consumers/oauth2/v2.0/devicecode");
}

} // namespace ke
