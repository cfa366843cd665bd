#pragma once
// Small readers for members of downloaded documents: a missing member or one of
// the wrong kind reads as absent, never as an exception.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace ke::document {

// The value reached through the object keys in order; null when any step is missing.
inline const Json *find_at(const Json &value, std::initializer_list<std::string_view> keys) {
  const Json *at = &value;
  for (auto key : keys) {
    if (!at->is_object()) return nullptr;
    auto it = at->find(key);
    if (it == at->end()) return nullptr;
    at = &*it;
  }
  return at;
}

inline const std::string *string_at(const Json &value, std::initializer_list<std::string_view> keys) {
  const Json *at = find_at(value, keys);
  return at != nullptr && at->is_string() ? &at->get_ref<const std::string &>() : nullptr;
}

inline std::string string_or_empty(const Json &value, std::initializer_list<std::string_view> keys) {
  const std::string *text = string_at(value, keys);
  return text != nullptr ? *text : std::string();
}

inline std::optional<std::string> optional_string(const Json &value, std::initializer_list<std::string_view> keys) {
  const std::string *text = string_at(value, keys);
  return text != nullptr ? std::optional<std::string>(*text) : std::nullopt;
}

} // namespace ke::document
