/*
 * Fills a string from the kernel's getrandom, retrying after signal interruptions and after short
 * reads until all count bytes are in. A count of 0 gives an empty string without any call. The
 * UUID is built from sixteen such bytes.
 */
#include "platform/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace ke::platform {

Result<std::string> random_bytes(std::size_t count) {
  std::string out(count, '\0');
  std::size_t filled = 0;
  while (filled < count) {
    ssize_t got = ::getrandom(out.data() + filled, count - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(std::string("system random source failed: ") + std::strerror(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  return out;
}

Result<std::string> random_uuid_hex() {
  auto bytes = random_bytes(16);
  if (!bytes) return bytes;
  std::string &b = *bytes;
  // The high nibble of byte 6 becomes 4 (the version), and the top two bits of byte 8 become 10
  // (the variant). The remaining 122 bits stay random.
  b[6] = static_cast<char>((static_cast<unsigned char>(b[6]) & 0x0F) | 0x40);
  b[8] = static_cast<char>((static_cast<unsigned char>(b[8]) & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  id.reserve(32);
  // Each byte gives two digits, high nibble first, so the id is always 32 characters.
  for (unsigned char c : b) {
    id.push_back(kHex[c >> 4]);
    id.push_back(kHex[c & 0x0F]);
  }
  return id;
}

} // namespace ke::platform
