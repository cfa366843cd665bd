#pragma once
// The one strict JSON reader and the two written layouts.
//
// Strict means: no byte-order mark, nothing but whitespace after the value, and a
// key given twice inside one object is kept visible to the caller (see
// DuplicateKeys) instead of silently overwriting the first.

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace ke {

// Object members in ascending key order: documents held as generic values are
// walked and written back in that order.
using Json = nlohmann::json;
// Members in insertion order: records whose fields are written in declaration order.
using OrderedJson = nlohmann::ordered_json;

enum class DuplicateKeys {
  // The member's value becomes a marker that no field reader accepts, so a
  // record that knows the key becomes invalid while an unknown key is still skipped.
  Mark,
  // The later value wins (documents from services, which we only read).
  LastWins,
  // Mark for the members of the outermost object, the later value wins inside
  // nested objects (records whose maps may repeat a name, such as session files).
  MarkTopLevel,
};

// How deep arrays and objects may nest in documents and records. Anything deeper
// is refused while parsing: code that walks values recursively (merges, copies)
// must never meet a depth that ends in a stack overflow.
inline constexpr std::size_t kMaxJsonDepth = 512;

Result<Json> parse_json(std::string_view text, DuplicateKeys duplicates = DuplicateKeys::LastWins,
                        std::size_t max_depth = kMaxJsonDepth);
Result<OrderedJson> parse_json_ordered(std::string_view text, DuplicateKeys duplicates = DuplicateKeys::LastWins,
                                       std::size_t max_depth = kMaxJsonDepth);

// A parsed text that still knows where each of its values ended in it, so that a
// reader refusing a value can say where it sits.
class PlacedJson {
public:
  struct Place {
    std::size_t line = 1;
    std::size_t column = 0; // bytes of the line up to and including the place's last byte
  };
  struct Node;

  PlacedJson(Json value, std::shared_ptr<const Node> places);

  const Json &value() const { return value_; }
  // " at line <l> column <c>" just past the last byte of `v`, a value inside
  // value(); empty for a value that is not part of it.
  std::string after(const Json &v) const;
  // The same just past the key of the object member whose value is `v` (for a key
  // given twice, past the second).
  std::string after_key(const Json &v) const;

private:
  const Node *find(const Json &v) const;

  Json value_;
  std::shared_ptr<const Node> places_;
};

// parse_json that remembers the places; its own errors end with the place too.
Result<PlacedJson> parse_json_placed(std::string_view text, DuplicateKeys duplicates = DuplicateKeys::LastWins,
                                     std::size_t max_depth = kMaxJsonDepth);

// True for the marker that DuplicateKeys::Mark leaves in place of a repeated key.
bool is_duplicate_marker(const Json &value);
bool is_duplicate_marker(const OrderedJson &value);

// Two-space indented layout of the record files: no trailing newline, non-ASCII
// written as UTF-8, "[]" and "{}" for empty containers.
std::string to_pretty(const Json &value);
std::string to_pretty(const OrderedJson &value);
// The same values with no whitespace at all.
std::string to_compact(const Json &value);
std::string to_compact(const OrderedJson &value);

} // namespace ke
