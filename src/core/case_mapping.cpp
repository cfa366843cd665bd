/*
 * Upper- and lower-cases text with the ICU root-locale case map, after invalid UTF-8 has been
 * replaced; any ICU failure returns that repaired text unmapped.
 */
#include <unicode/ucasemap.h>

#include <memory>

#include "core/text.hpp"

namespace ke::text {
namespace {

using CaseMapFn = int32_t (*)(const UCaseMap *, char *, int32_t, const char *, int32_t, UErrorCode *);

std::string map_case(std::string_view text, CaseMapFn fn) {
  const std::string source = decode_utf8_lossy(text);
  UErrorCode status = U_ZERO_ERROR;
  // "" is the root locale: the mapping must not change with the user's language.
  std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status), &ucasemap_close);
  if (U_FAILURE(status)) return source;
  // Starts 16 bytes over the input's size. When the mapping needs more, ICU reports the full
  // length, and the second attempt gets exactly that plus one byte, so two attempts are enough.
  std::string out(source.size() + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    status = U_ZERO_ERROR;
    const int32_t len = fn(map.get(), out.data(), static_cast<int32_t>(out.size()), source.data(),
                           static_cast<int32_t>(source.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(len) + 1, '\0');
      continue;
    }
    if (U_FAILURE(status)) return source;
    out.resize(static_cast<std::size_t>(len));
    return out;
  }
  return source;
}

} // namespace

std::string to_upper(std::string_view text) { return map_case(text, &ucasemap_utf8ToUpper); }
std::string to_lower(std::string_view text) { return map_case(text, &ucasemap_utf8ToLower); }

} // namespace ke::text
