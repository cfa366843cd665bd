/*
 * Hashes byte strings and files through OpenSSL's EVP digests, and encodes and decodes Base64.
 * One-shot hashes go through digest(), which produces the raw digest bytes and, when asked, turns
 * them into lower-case hex with to_hex(). Sha1 keeps one EVP context open so that bytes can be fed
 * in pieces, and sha1_file_hex() feeds a file through it. The Base64 helpers work on groups of 3
 * bytes, read as 24 bits.
 */
#include "core/hash.hpp"

#include <cctype>
#include <cstdio>
#include <openssl/evp.h>

namespace ke {
namespace {

// Each byte becomes two digits, high nibble first, so 0xA7 gives "a7" and the output is exactly
// twice len.
std::string to_hex(const unsigned char *data, unsigned len) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (unsigned i = 0; i < len; ++i) {
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 15]);
  }
  return out;
}

// EVP_MAX_MD_SIZE bounds every OpenSSL digest. len receives the real size, 20 bytes for SHA-1 and
// 32 for SHA-256, and only that many bytes are used. With hex false, the raw bytes are returned as
// a string that may contain zero bytes.
std::string digest(const EVP_MD *md, std::string_view bytes, bool hex) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &len, md, nullptr);
  return hex ? to_hex(out, len) : std::string(reinterpret_cast<char *>(out), len);
}

} // namespace

struct Sha1::Impl {
  EVP_MD_CTX *ctx = EVP_MD_CTX_new();
  ~Impl() { EVP_MD_CTX_free(ctx); }
};

Sha1::Sha1() : impl_(std::make_unique<Impl>()) { EVP_DigestInit_ex(impl_->ctx, EVP_sha1(), nullptr); }
Sha1::~Sha1() = default;
void Sha1::update(std::string_view bytes) { EVP_DigestUpdate(impl_->ctx, bytes.data(), bytes.size()); }
std::string Sha1::finish_hex() {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  EVP_DigestFinal_ex(impl_->ctx, out, &len);
  return to_hex(out, len);
}

std::string sha1_hex(std::string_view bytes) { return digest(EVP_sha1(), bytes, true); }
std::string sha256_hex(std::string_view bytes) { return digest(EVP_sha256(), bytes, true); }
std::string sha256_raw(std::string_view bytes) { return digest(EVP_sha256(), bytes, false); }

Result<std::string> sha1_file_hex(const fs::path &path) {
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return fail("cannot open " + path.string());
  Sha1 sha;
  // One 64 KiB buffer per thread is allocated on the first call and reused by later calls on the
  // same thread.
  static thread_local std::string buffer(1 << 16, '\0');
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) sha.update(std::string_view(buffer.data(), n));
  // fread returns 0 both at end of file and on failure, so ferror tells the two apart before the
  // stream is closed. A read error therefore yields a failure instead of the hash of a truncated
  // file.
  bool bad = std::ferror(f);
  std::fclose(f);
  if (bad) return fail("cannot read " + path.string());
  return sha.finish_hex();
}

static const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // The loop takes only full 3-byte groups, and one or two leftover bytes are padded with '='
  // below. For "Ma" the loop does nothing; the two-byte branch builds v = 0x4D6100, which gives
  // "TWE=".
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
    out += {kB64[v >> 18], kB64[(v >> 12) & 63], kB64[(v >> 6) & 63], kB64[v & 63]};
  }
  if (i + 1 == bytes.size()) {
    unsigned v = (unsigned char)bytes[i] << 16;
    out += {kB64[v >> 18], kB64[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
    out += {kB64[v >> 18], kB64[(v >> 12) & 63], kB64[(v >> 6) & 63], '='};
  }
  return out;
}

std::string base64url_encode(std::string_view bytes) {
  std::string out = base64_encode(bytes);
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char &c : out) {
    if (c == '+') c = '-';
    else if (c == '/') c = '_';
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  // Only whole 4-character groups are accepted. Empty text passes and decodes to an empty string.
  if (text.size() % 4 != 0) return std::nullopt;
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int pad = 0;
    // Padding is recognised only in the final group: "xy==" gives pad 2 and "xyz=" gives pad 1,
    // and the padded positions count as zero bits. A '=' anywhere else maps to -1 in value() and
    // rejects the whole input.
    if (last && text[i + 3] == '=') pad = (text[i + 2] == '=') ? 2 : 1;
    int v[4];
    for (int k = 0; k < 4; ++k) {
      if (k >= 4 - pad) {
        v[k] = 0;
        continue;
      }
      v[k] = value(text[i + k]);
      if (v[k] < 0) return std::nullopt;
    }
    unsigned n = v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3];
    out.push_back(static_cast<char>(n >> 16));
    if (pad < 2) out.push_back(static_cast<char>((n >> 8) & 255));
    if (pad < 1) out.push_back(static_cast<char>(n & 255));
  }
  return out;
}

bool hex_digest_equal(std::string_view expected, std::string_view actual) {
  // Inputs of different lengths fail before any byte is compared. tolower is given unsigned char
  // values, so bytes above 0x7F are never passed as negative numbers.
  if (expected.empty() || expected.size() != actual.size()) return false;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (std::tolower((unsigned char)expected[i]) != std::tolower((unsigned char)actual[i])) return false;
  }
  return true;
}

} // namespace ke
