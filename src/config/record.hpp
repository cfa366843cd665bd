#pragma once
// Strict reading and ordered writing of records kept as JSON.
//
// A record type is described once, as a list of fields (key, member, kind), and
// that one description drives both the reader and the writer:
//
//   const auto spec = record_spec<Theme>("Theme",
//       field("accent", &Theme::accent, Colour{}, Presence::Required),
//       field("dark", &Theme::dark, Flag{}, Presence::Required));
//   Result<Theme> theme = read_record(json, spec, Theme{});
//   OrderedJson out = write_record(theme, spec);
//
// Reading rules: keys match exactly; unknown keys are skipped with their whole
// value; a known key given twice (the marker left by DuplicateKeys::Mark), a
// value of the wrong kind, or a missing required key is an error; a missing
// defaulted key keeps the value of the base record. A record may also be given
// as an array of its field values in declaration order, and an enumeration as an
// object {"Variant": null}. Errors read "missing field `k`", "duplicate field `k`",
// "invalid type: <found>, expected <wanted>" or "invalid value: ..."; read from a
// PlacedJson they end with " at line <l> column <c>" (where in the text it sits).

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/error.hpp"
#include "core/json.hpp"

namespace ke {

// ---------------------------------------------------------------------------
// Secrets and record files

// The stored form of a secret: "" for an empty one, else {"protected": "<Base64>"}
// holding the bytes protected for this user (platform/secret.hpp). A secret is
// never stored in the clear: when the protection fails the result is null.
OrderedJson protect_secret(std::string_view secret);

// Reads either stored form. A plain string is the secret itself (files written
// before protection existed). An error means the value has the wrong kind (the
// record is invalid); nullopt means the value is unreadable (malformed Base64, or
// protected for another user or machine).
Result<std::optional<std::string>> unprotect_secret(const Json &stored);

struct RecordAbsent {};
struct RecordInvalid {
  Error reason;
  // Where the invalid file was moved so that the next save cannot destroy it
  // (empty when moving it failed).
  std::filesystem::path moved_to;
};
template <class T> using RecordRead = std::variant<RecordAbsent, RecordInvalid, T>;

// The largest record file read; a larger one is invalid.
inline constexpr std::uintmax_t kMaxRecordBytes = 16u << 20;

// Reads a whole record file strictly (no BOM, nothing after the value, repeated
// keys marked, nesting up to kMaxJsonDepth). A missing or unreadable file is
// absent; bad JSON or a file past kMaxRecordBytes is invalid. An invalid file is
// moved aside as "<name>.invalid-<UTC time>" at once.
RecordRead<Json> read_record_json(const std::filesystem::path &path);

// read_record_json followed by `decode` (Json -> Result<T>); a decode error also
// makes the file invalid and moves it aside.
template <class T, class Decode> RecordRead<T> read_record_file(const std::filesystem::path &path, Decode &&decode);

struct RecordWriteOptions {
  // Files holding a secret are created readable by the user alone (0600).
  bool holds_secret = false;
};

// Writes the value in the pretty layout and replaces the file atomically. The
// callers ignore the outcome; it is returned for tests.
Status write_record_file(const std::filesystem::path &path, const OrderedJson &value, RecordWriteOptions options = {});

// Removes the temporaries of write_file_atomic left in `folder` by processes that
// ended mid-write: only names of that pattern, only ones no running process made.
// Returns how many were removed.
std::size_t remove_stale_temporaries(const std::filesystem::path &folder);

// Moves a file aside as "<name>.invalid-<UTC time>" (a counter is added when that
// name is taken). Returns the new path.
Result<std::filesystem::path> move_aside(const std::filesystem::path &path);

// ---------------------------------------------------------------------------
// Field kinds. Each kind has `Value`, `read(const Json&) -> Result<Value>` and
// `write(const Value&, const WriteMode&) -> OrderedJson`.

struct WriteMode {
  // Secrets go through protect_secret; off for texts that are only compared in memory.
  bool protect_secrets = true;
  // Set by the writer when a secret could not be protected; the caller then keeps
  // the old file instead of storing a record without its secret.
  mutable bool secret_lost = false;
};

// "null", "boolean `true`", "integer `-1`", "floating point `5.0`", "string \"x\"",
// "sequence", "map": how a wrong value is named in an error.
std::string describe_json(const Json &value);
// "invalid type: <describe_json(found)>, expected <expected>"
Error invalid_type(const Json &found, std::string_view expected);
Error invalid_value(const Json &found, std::string_view expected);

namespace detail {
// The error followed by where `value` ends in the text (nothing without a text).
inline Error placed(Error error, const PlacedJson *where, const Json &value) {
  if (where && !error.chain.empty()) error.chain.back() += where->after(value);
  return error;
}

// Reads one value. A kind that holds further values (a list, a nested record)
// takes `where` and places its own errors; the error of any other kind is placed
// after the value it read.
template <class Kind>
Result<typename Kind::Value> read_kind(const Kind &kind, const Json &value, const PlacedJson *where) {
  if constexpr (requires { kind.read(value, where); }) {
    return kind.read(value, where);
  } else {
    auto got = kind.read(value);
    if (!got) return std::unexpected(placed(std::move(got.error()), where, value));
    return got;
  }
}
} // namespace detail

struct Text {
  using Value = std::string;
  Result<Value> read(const Json &v) const;
  OrderedJson write(const Value &v, const WriteMode &) const { return v; }
};

struct Flag {
  using Value = bool;
  Result<Value> read(const Json &v) const;
  OrderedJson write(Value v, const WriteMode &) const { return v; }
};

// A JSON number without fraction or exponent, 0 to 2^32-1.
struct U32 {
  using Value = std::uint32_t;
  Result<Value> read(const Json &v) const;
  OrderedJson write(Value v, const WriteMode &) const { return v; }
};

// A JSON number without fraction or exponent, 0 to 2^64-1.
struct U64 {
  using Value = std::uint64_t;
  Result<Value> read(const Json &v) const;
  OrderedJson write(Value v, const WriteMode &) const { return v; }
};

// An array of exactly three integers 0 to 255 (red, green, blue).
struct Colour {
  using Value = std::array<std::uint8_t, 3>;
  Result<Value> read(const Json &v) const;
  OrderedJson write(const Value &v, const WriteMode &) const { return OrderedJson::array({v[0], v[1], v[2]}); }
};

// A text stored through protect_secret. `unreadable_as_empty`: an unreadable
// protected value reads as "" instead of making the record invalid.
struct SecretText {
  using Value = std::string;
  bool unreadable_as_empty = false;
  Result<Value> read(const Json &v) const;
  OrderedJson write(const Value &v, const WriteMode &mode) const;
};

// null gives none.
template <class Kind> struct Optional {
  using Value = std::optional<typename Kind::Value>;
  Kind kind{};
  Result<Value> read(const Json &v, const PlacedJson *where = nullptr) const {
    if (v.is_null()) return Value{};
    auto inner = detail::read_kind(kind, v, where);
    if (!inner) return std::unexpected(std::move(inner.error()));
    return Value{std::move(*inner)};
  }
  OrderedJson write(const Value &v, const WriteMode &mode) const {
    if (!v) return nullptr;
    return kind.write(*v, mode);
  }
};

// The variant's name as a string (case-sensitive), or {"Name": null}.
template <class E, std::size_t N> struct Enumeration {
  using Value = E;
  std::array<std::pair<E, std::string_view>, N> names;
  std::string_view expected = "a variant name";

  std::optional<E> from_name(std::string_view name) const {
    for (const auto &[value, text] : names)
      if (text == name) return value;
    return std::nullopt;
  }
  std::string_view name_of(E value) const {
    for (const auto &[v, text] : names)
      if (v == value) return text;
    return {};
  }
  Result<Value> read(const Json &v) const {
    const std::string *name = nullptr;
    if (v.is_string()) {
      name = v.get_ptr<const std::string *>();
    } else if (v.is_object() && v.size() == 1 && v.begin().value().is_null()) {
      name = &v.begin().key();
    } else {
      return std::unexpected(invalid_type(v, expected));
    }
    if (auto e = from_name(*name)) return *e;
    return std::unexpected(Error::msg("unknown variant `" + *name + "`, expected " + std::string(expected)));
  }
  OrderedJson write(Value v, const WriteMode &) const { return std::string(name_of(v)); }
};

template <class E, std::size_t N>
constexpr Enumeration<E, N> enumeration(const std::pair<E, std::string_view> (&names)[N], std::string_view expected) {
  Enumeration<E, N> e{};
  for (std::size_t i = 0; i < N; ++i) e.names[i] = names[i];
  e.expected = expected;
  return e;
}

// An array whose every element is read by `Kind`; one bad element fails the whole list.
template <class Kind> struct List {
  using Value = std::vector<typename Kind::Value>;
  Kind kind{};
  Result<Value> read(const Json &v, const PlacedJson *where = nullptr) const {
    if (!v.is_array()) return std::unexpected(detail::placed(invalid_type(v, "a sequence"), where, v));
    Value out;
    out.reserve(v.size());
    for (const auto &element : v) {
      auto item = detail::read_kind(kind, element, where);
      if (!item) return std::unexpected(std::move(item.error()));
      out.push_back(std::move(*item));
    }
    return out;
  }
  OrderedJson write(const Value &v, const WriteMode &mode) const {
    OrderedJson out = OrderedJson::array();
    for (const auto &item : v) out.push_back(kind.write(item, mode));
    return out;
  }
};

// ---------------------------------------------------------------------------
// Records

enum class Presence {
  // A missing key keeps the base record's value.
  Defaulted,
  // A missing key is an error.
  Required,
};

template <class R, class Kind> struct FieldSpec {
  std::string_view key;
  typename Kind::Value R::*member;
  Kind kind;
  Presence presence;
};

template <class R, class M, class Kind>
constexpr FieldSpec<R, Kind> field(std::string_view key, M R::*member, Kind kind,
                                   Presence presence = Presence::Defaulted) {
  static_assert(std::is_same_v<M, typename Kind::Value>, "the member's type must be the kind's value type");
  return {key, member, kind, presence};
}

template <class R, class... Fields> struct RecordSpec {
  using Record = R;
  std::string_view name;
  std::tuple<Fields...> fields;
};

template <class R, class... Fields>
constexpr RecordSpec<R, Fields...> record_spec(std::string_view name, Fields... fields) {
  return {name, std::tuple<Fields...>{fields...}};
}

namespace detail {
// Index of `key` among the spec's fields, or -1.
template <class Spec> int field_index(const Spec &spec, std::string_view key) {
  int found = -1;
  int i = 0;
  std::apply([&](const auto &...f) { ((found = (found < 0 && f.key == key) ? i : found, ++i), ...); }, spec.fields);
  return found;
}
} // namespace detail

// Reads a record from an object (or an array of field values in declaration
// order) on top of `base`, which supplies the defaults of defaulted fields.
// `where`, when given, is the parsed text that `value` belongs to.
template <class R, class... Fields>
Result<R> read_record(const Json &value, const RecordSpec<R, Fields...> &spec, R base,
                      const PlacedJson *where = nullptr) {
  constexpr std::size_t count = sizeof...(Fields);
  std::optional<Error> error;
  std::array<bool, count> seen{};

  auto read_one = [&](const auto &f, const Json &v) {
    if (error) return;
    if (is_duplicate_marker(v)) {
      error = Error::msg("duplicate field `" + std::string(f.key) + "`" + (where ? where->after_key(v) : ""));
      return;
    }
    auto got = detail::read_kind(f.kind, v, where);
    if (!got) {
      error = std::move(got.error());
      return;
    }
    base.*(f.member) = std::move(*got);
  };

  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end() && !error; ++it) {
      int index = detail::field_index(spec, it.key());
      if (index < 0) continue;
      seen[static_cast<std::size_t>(index)] = true;
      int i = 0;
      std::apply([&](const auto &...f) { ((i++ == index ? read_one(f, it.value()) : void()), ...); }, spec.fields);
    }
  } else if (value.is_array()) {
    if (value.size() > count) {
      return std::unexpected(
          detail::placed(Error::msg("invalid length " + std::to_string(value.size()) + ", expected struct " +
                                    std::string(spec.name) + " with " + std::to_string(count) + " elements"),
                         where, value));
    }
    std::size_t i = 0;
    std::apply(
        [&](const auto &...f) { ((i < value.size() ? (seen[i] = true, read_one(f, value[i])) : void(), ++i), ...); },
        spec.fields);
  } else {
    return std::unexpected(detail::placed(invalid_type(value, "struct " + std::string(spec.name)), where, value));
  }
  if (error) return std::unexpected(std::move(*error));

  std::size_t i = 0;
  std::apply(
      [&](const auto &...f) {
        ((!error && !seen[i] && f.presence == Presence::Required
              ? void(error = detail::placed(Error::msg("missing field `" + std::string(f.key) + "`"), where, value))
              : void(),
          ++i),
         ...);
      },
      spec.fields);
  if (error) return std::unexpected(std::move(*error));
  return base;
}

// The record as an object with its keys in declaration order.
template <class R, class... Fields>
OrderedJson write_record(const R &record, const RecordSpec<R, Fields...> &spec, const WriteMode &mode = {}) {
  OrderedJson out = OrderedJson::object();
  std::apply([&](const auto &...f) { ((out[std::string(f.key)] = f.kind.write(record.*(f.member), mode)), ...); },
             spec.fields);
  return out;
}

// A record nested inside another, read on top of a default-constructed value.
template <class Spec> struct Nested {
  using Value = typename Spec::Record;
  Spec spec;
  Result<Value> read(const Json &v, const PlacedJson *where = nullptr) const {
    return read_record(v, spec, Value{}, where);
  }
  OrderedJson write(const Value &v, const WriteMode &mode) const { return write_record(v, spec, mode); }
};

template <class Spec> constexpr Nested<Spec> nested(Spec spec) { return Nested<Spec>{spec}; }

// ---------------------------------------------------------------------------

template <class T, class Decode> RecordRead<T> read_record_file(const std::filesystem::path &path, Decode &&decode) {
  RecordRead<Json> raw = read_record_json(path);
  if (std::holds_alternative<RecordAbsent>(raw)) return RecordAbsent{};
  if (auto *invalid = std::get_if<RecordInvalid>(&raw)) return std::move(*invalid);
  Result<T> decoded = decode(std::get<Json>(raw));
  if (!decoded) {
    RecordInvalid invalid{std::move(decoded.error()), {}};
    if (auto moved = move_aside(path)) invalid.moved_to = *moved;
    return invalid;
  }
  return std::move(*decoded);
}

} // namespace ke
