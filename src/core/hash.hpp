#pragma once
// SHA-1, SHA-256 and Base64 (OpenSSL underneath). Sha1 hashes incrementally so a
// download can be checked while its bytes arrive.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/files.hpp"

namespace ke {

class Sha1 {
public:
  Sha1();
  ~Sha1();
  Sha1(const Sha1 &) = delete;
  Sha1 &operator=(const Sha1 &) = delete;
  void update(std::string_view bytes);
  // Lower-case hex digest; the object is spent afterwards.
  std::string finish_hex();

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

std::string sha1_hex(std::string_view bytes);
std::string sha256_hex(std::string_view bytes);
std::string sha256_raw(std::string_view bytes);
// Streams the file through SHA-1; an unreadable file is an error.
Result<std::string> sha1_file_hex(const fs::path &path);

std::string base64_encode(std::string_view bytes);
// URL-safe alphabet without padding (RFC 4648 §5), as PKCE and JWT use it.
std::string base64url_encode(std::string_view bytes);
// Standard alphabet with padding; anything else is malformed.
std::optional<std::string> base64_decode(std::string_view text);

// Case-insensitive comparison of two hex digests; an empty expected digest never matches.
bool hex_digest_equal(std::string_view expected, std::string_view actual);

} // namespace ke
