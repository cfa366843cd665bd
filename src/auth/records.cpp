/*
 * Reads the services' JSON replies into plain records through the shared record reader. Each reply
 * has a field spec naming its keys, value kinds and which are required; parse_reply parses the
 * text keeping places and marking repeated keys, then ObjectRecord insists on a top-level object
 * before handing it to read_record. Skin and cape lists inside a profile go through ObjectRecord
 * too, so each element must itself be an object.
 */
#include "auth/records.hpp"

#include "config/record.hpp"
#include "core/json.hpp"

namespace ke {

namespace {

// A record that must come as a JSON object (the shared reader also takes arrays
// of field values, which no service sends).
template <class Spec> struct ObjectRecord {
  using Value = typename Spec::Record;
  Spec spec;
  // A non-object value fails with an invalid-type error naming the record, e.g. "struct
  // DeviceCode", placed at the value when a location is given.
  Result<Value> read(const Json &v, const PlacedJson *where = nullptr) const {
    if (!v.is_object())
      return std::unexpected(detail::placed(invalid_type(v, "struct " + std::string(spec.name)), where, v));
    // Starts from a default-built record that read_record fills from the fields present.
    return read_record(v, spec, Value{}, where);
  }
  OrderedJson write(const Value &v, const WriteMode &mode) const { return write_record(v, spec, mode); }
};

template <class Spec> ObjectRecord<Spec> object_record(Spec spec) { return {spec}; }

// All five device-code fields are required, so a reply without interval fails instead of reading
// as 0.
const auto kDeviceCodeSpec =
    record_spec<DeviceCode>("DeviceCode", field("device_code", &DeviceCode::device_code, Text{}, Presence::Required),
                            field("user_code", &DeviceCode::user_code, Text{}, Presence::Required),
                            field("verification_uri", &DeviceCode::verification_uri, Text{}, Presence::Required),
                            field("interval", &DeviceCode::interval, U64{}, Presence::Required),
                            field("expires_in", &DeviceCode::expires_in, U64{}, Presence::Required));

const auto kMsTokenSpec =
    record_spec<MsToken>("MsToken", field("access_token", &MsToken::access_token, Text{}, Presence::Required),
                         field("refresh_token", &MsToken::refresh_token, Text{}, Presence::Required));

// Only url is required for a skin; state and variant may be missing.
const auto kSkinSpec =
    record_spec<Skin>("Skin", field("url", &Skin::url, Text{}, Presence::Required),
                      field("state", &Skin::state, Text{}), field("variant", &Skin::variant, Text{}));

const auto kCapeSpec = record_spec<Cape>("Cape", field("id", &Cape::id, Text{}, Presence::Required),
                                         field("url", &Cape::url, Text{}, Presence::Required),
                                         field("state", &Cape::state, Text{}), field("alias", &Cape::alias, Text{}));

const auto kMcProfileSpec =
    record_spec<McProfile>("McProfile", field("id", &McProfile::id, Text{}, Presence::Required),
                           field("name", &McProfile::name, Text{}, Presence::Required),
                           field("skins", &McProfile::skins, List<ObjectRecord<decltype(kSkinSpec)>>{{kSkinSpec}}),
                           field("capes", &McProfile::capes, List<ObjectRecord<decltype(kCapeSpec)>>{{kCapeSpec}}));

template <class Spec> Result<typename Spec::Record> parse_reply(std::string_view body, const Spec &spec) {
  // Errors name their place in the body, so a refused reply can be matched to what was sent.
  auto json = parse_json_placed(body, DuplicateKeys::Mark);
  if (!json) return std::unexpected(std::move(json.error()));
  // The placed document is owned by json, which lives for the whole read; the pointer is used only
  // inside this call.
  return object_record(spec).read(json->value(), &*json);
}

} // namespace

Result<DeviceCode> parse_device_code(std::string_view body) { return parse_reply(body, kDeviceCodeSpec); }
Result<MsToken> parse_ms_token(std::string_view body) { return parse_reply(body, kMsTokenSpec); }
Result<McProfile> parse_mc_profile(std::string_view body) { return parse_reply(body, kMcProfileSpec); }
Result<Skin> parse_skin(std::string_view body) { return parse_reply(body, kSkinSpec); }
Result<Cape> parse_cape(std::string_view body) { return parse_reply(body, kCapeSpec); }

} // namespace ke
