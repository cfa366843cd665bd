#pragma once
// The form posts to the Microsoft token endpoints, shared by the code exchange,
// the device-code poll and the refresh.

#include <string>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "net/net.hpp"

namespace ke {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// POST an application/x-www-form-urlencoded body, fields in the given order. Fails
// only when no reply arrived; any status is a reply.
Result<HttpResponse> post_form(const std::string &url, const FormFields &fields);

} // namespace ke
