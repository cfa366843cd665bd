#pragma once
// The operating system's cryptographic random source.

#include <cstddef>
#include <string>

#include "core/error.hpp"

namespace ke::platform {

// `count` random bytes from the kernel (getrandom); fails only when the kernel refuses.
Result<std::string> random_bytes(std::size_t count);

// A random version-4 UUID (RFC 9562) as 32 lower-case hex digits without hyphens.
Result<std::string> random_uuid_hex();

} // namespace ke::platform
