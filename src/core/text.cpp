/*
 * Checks, repairs, trims and splits UTF-8 text, and also does percent encoding, splitting on
 * separators and line ends, and turning dated file-name stems into titles. The UTF-8 helpers all
 * step through the text with valid_sequence, which accepts only well-formed sequences (no overlong
 * forms, no surrogates, nothing above U+10FFFF) and reports how many bytes an invalid run spans.
 * code_point then decodes only sequences that valid_sequence has accepted, and is_unicode_space
 * classifies the result. Invalid bytes are never white space, so trimming stops at them and
 * splitting keeps them inside words.
 */
#include "core/text.hpp"

#include <cstdint>

namespace ke::text {
namespace {

// Length of the valid UTF-8 sequence at `i`, or 0 when the bytes there are not one.
// On 0, `bad` is how many bytes form the maximal invalid subpart (at least 1).
std::size_t valid_sequence(std::string_view s, std::size_t i, std::size_t &bad) {
  // Each byte is read as unsigned so the range tests below compare 0x80..0xFF rather than negative
  // char values.
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t b0 = byte(i);
  bad = 1;
  // ASCII needs no further checks; bad stays 1 for callers that ignore it on success.
  if (b0 < 0x80) return 1;
  std::size_t need;
  // lo and hi bound only the second byte; they narrow for the lead bytes whose full range would
  // allow overlong forms, UTF-16 surrogates or code points past U+10FFFF.
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    // A lone continuation byte (0x80..0xBF), 0xC0, 0xC1 and 0xF5..0xFF can never start a sequence,
    // so the invalid subpart is this one byte.
    return 0;
  }
  for (std::size_t k = 1; k < need; ++k) {
    // A sequence cut off by the end of the text is invalid; bad then counts the lead byte and the
    // continuations that fit, so E2 82 at the end gives bad = 2 and one replacement for both.
    if (i + k >= s.size()) return 0;
    const std::uint8_t b = byte(i + k);
    const std::uint8_t l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (b < l || b > h) return 0;
    // bad grows only after a continuation byte has passed, so the first failing byte is left out
    // of the subpart and is examined again as a possible lead.
    bad = k + 1;
  }
  return need;
}

// Code point of the valid sequence at `i` of length `len`.
char32_t code_point(std::string_view s, std::size_t i, std::size_t len) {
  // Callers pass only lengths that valid_sequence returned, so the masks just strip marker bits:
  // E2 82 AC gives (0x2 << 12) | (0x02 << 6) | 0x2C = 0x20AC.
  const auto byte = [&](std::size_t k) { return static_cast<char32_t>(static_cast<std::uint8_t>(s[k])); };
  switch (len) {
  case 1:
    return byte(i);
  case 2:
    return ((byte(i) & 0x1F) << 6) | (byte(i + 1) & 0x3F);
  case 3:
    return ((byte(i) & 0x0F) << 12) | ((byte(i + 1) & 0x3F) << 6) | (byte(i + 2) & 0x3F);
  default:
    return ((byte(i) & 0x07) << 18) | ((byte(i + 1) & 0x3F) << 12) | ((byte(i + 2) & 0x3F) << 6) | (byte(i + 3) & 0x3F);
  }
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

} // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t bad = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t len = valid_sequence(bytes, i, bad);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

// Valid sequences are copied byte for byte; each maximal invalid subpart becomes one U+FFFD and
// the scan resumes right after it, so every input byte is consumed exactly once.
std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  // Only a guess: one invalid byte becomes three output bytes.
  out.reserve(bytes.size());
  std::size_t bad = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t len = valid_sequence(bytes, i, bad);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      i += bad;
    } else {
      out.append(bytes.substr(i, len));
      i += len;
    }
  }
  return out;
}

std::string_view trim_unicode_space_start(std::string_view text) {
  std::size_t bad = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t len = valid_sequence(text, i, bad);
    // Stops at the first non-space or invalid sequence; an all-space text gives an empty view.
    if (len == 0 || !is_unicode_space(code_point(text, i, len))) break;
    i += len;
  }
  return text.substr(i);
}

std::string_view trim_unicode_space(std::string_view text) {
  // Trimming the start first leaves an all-space text already empty, so the backward walk has
  // nothing to do.
  text = trim_unicode_space_start(text);
  // Walk back over trailing spaces: find each sequence start from the end.
  std::size_t end = text.size();
  while (end > 0) {
    // start moves back over at most three continuation bytes (10xxxxxx) to the likely lead byte of
    // the last sequence.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    std::size_t bad = 0;
    std::size_t len = valid_sequence(text, start, bad);
    // The sequence found must end exactly at end; a stray continuation byte or an invalid run
    // there stops the trim and stays in the result.
    if (len != end - start || !is_unicode_space(code_point(text, start, len))) break;
    end = start;
  }
  return text.substr(0, end);
}

std::vector<std::string> split_unicode_space(std::string_view text) {
  std::vector<std::string> words;
  std::size_t bad = 0;
  std::size_t i = 0;
  // npos means the scan is between words.
  std::size_t word_start = std::string_view::npos;
  while (i < text.size()) {
    std::size_t len = valid_sequence(text, i, bad);
    const bool space = len != 0 && is_unicode_space(code_point(text, i, len));
    // An invalid run counts as word content and is stepped over whole, so "a\xFFb" stays one word.
    if (len == 0) len = bad;
    if (space && word_start != std::string_view::npos) {
      words.emplace_back(text.substr(word_start, i - word_start));
      word_start = std::string_view::npos;
    } else if (!space && word_start == std::string_view::npos) {
      word_start = i;
    }
    i += len;
  }
  if (word_start != std::string_view::npos) words.emplace_back(text.substr(word_start));
  return words;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool has_end = end != std::string_view::npos;
    if (!has_end) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // A "\r" is dropped only before "\n", so a text ending in "a\r" keeps its "\r".
    if (has_end && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    // Once start passes the end the loop stops, so a final "\n" adds no empty line and an empty
    // text gives no lines.
    start = end + 1;
  }
  return lines;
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

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto at = text.find(separator, start);
    // "a,,b" gives "a", "" and "b"; a trailing separator gives an empty last piece.
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

std::string percent_decode(std::string_view text, bool plus_as_space) {
  auto hex_value = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (plus_as_space && text[i] == '+') {
      out.push_back(' ');
    } else if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      // i lands on the second digit and the loop's increment steps past it.
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string dated_title(std::string_view rest) {
  const auto boundary = [&](std::size_t at) {
    // A cut point is valid at or past the end, or on a byte that is not a UTF-8 continuation byte.
    return at >= rest.size() || (static_cast<unsigned char>(rest[at]) & 0xC0) != 0x80;
  };
  if (rest.size() < 19 || !boundary(10) || !boundary(11) || !boundary(19)) return std::string(rest);
  const auto date = split(rest.substr(0, 10), '-');
  if (date.size() != 3) return std::string(rest);
  std::string time(rest.substr(11, 8));
  for (char &c : time)
    if (c == '-') c = ':';
  std::string title;
  // "1111-22-33_44-55-66x" gives "33.22.1111 44:55:66"; the byte at 10 and everything from byte 19
  // on are dropped.
  title.append(date[2]).append(".").append(date[1]).append(".").append(date[0]).append(" ").append(time);
  return title;
}

} // namespace ke::text
