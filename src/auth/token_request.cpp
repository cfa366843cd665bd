/*
 * Sends form fields as one URL-encoded POST body through the shared HTTP client; the reply comes
 * back whatever its status.
 */
#include "auth/token_request.hpp"

namespace ke {

Result<HttpResponse> post_form(const std::string &url, const FormFields &fields) {
  return http_client().send({.method = "POST",
                             .url = url,
                             .headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
                             .body = form_urlencode(fields)});
}

} // namespace ke
