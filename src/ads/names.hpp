#pragma once
// Small text helpers shared inside the ads folder.

#include <string>
#include <string_view>

namespace ke::ads_names {

std::string lower_ascii(std::string_view text);

// The text after the last dot, lower-cased; empty without a dot.
std::string lowered_extension(std::string_view name);

} // namespace ke::ads_names
