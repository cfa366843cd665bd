#include "auth/text.hpp"

#include <cstdint>

namespace ke {

namespace {

// Decodes one UTF-8 sequence at `pos` and sets `len` to its length. A malformed
// sequence gives nothing with `len` 1.
std::optional<std::uint32_t> decode_at(std::string_view s, std::size_t pos, std::size_t &len) {
  len = 1;
  auto b = static_cast<unsigned char>(s[pos]);
  if (b < 0x80) return b;
  std::size_t need;
  std::uint32_t c;
  if ((b >> 5) == 0x6) {
    need = 1, c = b & 0x1F;
  } else if ((b >> 4) == 0xE) {
    need = 2, c = b & 0x0F;
  } else if ((b >> 3) == 0x1E) {
    need = 3, c = b & 0x07;
  } else {
    return std::nullopt;
  }
  if (pos + need >= s.size()) return std::nullopt;
  for (std::size_t k = 1; k <= need; ++k) {
    auto n = static_cast<unsigned char>(s[pos + k]);
    if ((n & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (n & 0x3F);
  }
  // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
  static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (c < kMin[need] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return std::nullopt;
  len = need + 1;
  return c;
}

bool is_unicode_space(std::optional<std::uint32_t> cp) {
  if (!cp) return false;
  std::uint32_t c = *cp;
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

} // namespace

std::string trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool seen_other = false;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t len;
    bool space = is_unicode_space(decode_at(text, pos, len));
    if (!space) {
      if (!seen_other) begin = pos;
      seen_other = true;
      end = pos + len;
    }
    pos += len;
  }
  return seen_other ? std::string(text.substr(begin, end - begin)) : std::string();
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t len;
    if (!decode_at(text, pos, len)) return false;
    pos += len;
  }
  return true;
}

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::optional<std::string> parse_query_param(std::string_view address, std::string_view name) {
  auto q = address.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view query = address.substr(q + 1);
  query = query.substr(0, query.find('#'));
  while (true) {
    auto amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    auto eq = piece.find('=');
    if (eq != std::string_view::npos && piece.substr(0, eq) == name) {
      std::string_view raw = piece.substr(eq + 1);
      std::string value;
      value.reserve(raw.size());
      for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '+') {
          value.push_back(' ');
        } else if (raw[i] == '%' && i + 2 < raw.size() && hex_value(raw[i + 1]) >= 0 && hex_value(raw[i + 2]) >= 0) {
          value.push_back(static_cast<char>(hex_value(raw[i + 1]) * 16 + hex_value(raw[i + 2])));
          i += 2;
        } else {
          value.push_back(raw[i]);
        }
      }
      if (!is_valid_utf8(value)) return std::string();
      return value;
    }
    if (amp == std::string_view::npos) return std::nullopt;
    query = query.substr(amp + 1);
  }
}

} // namespace ke
