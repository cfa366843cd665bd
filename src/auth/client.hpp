#pragma once
// The two client variants of the Microsoft sign-in: the user's own client id
// (identity platform, PKCE, device code possible) and the game maker's public
// desktop client (classic account service).

#include <string>
#include <string_view>

namespace ke {

enum class ClientVariant { OwnClient, Live };

// Everything a request needs to know about the chosen variant.
struct SignInClient {
  ClientVariant variant = ClientVariant::Live;
  std::string client_id; // the trimmed own id, or the public desktop client id
  std::string authorize_endpoint;
  std::string token_endpoint;
  std::string redirect_uri;
  std::string scope;
  bool live() const { return variant == ClientVariant::Live; }
};

// The own-client variant when the trimmed id is not empty, else the live variant.
SignInClient choose_sign_in_client(std::string_view raw_client_id);
// The variants by name (refresh picks one from the stored account).
SignInClient own_sign_in_client(std::string_view trimmed_client_id);
SignInClient live_sign_in_client();

// The own-client scope, also used by the device-code sign-in.
inline constexpr std::string_view kOwnClientScope = "XboxLive.signin offline_access";

// Identity-platform addresses that the device-code sign-in needs beyond the variant.
std::string device_code_endpoint();

} // namespace ke
