/*
 * Reads the version manifest strictly and keeps a copy of the last good reply in the data folder.
 * Parsing marks repeated members, and RecordReader turns those marks and wrong value types into
 * errors while reading fields either by name from an object or by position from an array.
 * fetch_version_manifest prefers the network and falls back to the stored copy.
 * run_version_manifest_steps reports the stored list and then the fresh list, so its versions
 * callback can run twice in one job.
 */
#include "config/paths.hpp"
#include "core/files.hpp"
#include "game/versions/hosts.hpp"
#include "game/versions/versions.hpp"

namespace ke {
namespace {

constexpr std::string_view kStoredManifest = "version_manifest_v2.json";

// Names a JSON value's kind for the "invalid type" messages.
std::string kind_of(const Json &value) {
  if (value.is_null()) return "null";
  if (value.is_boolean()) return "a boolean";
  if (value.is_number()) return "a number";
  if (value.is_string()) return "a string";
  if (value.is_array()) return "a sequence";
  return "a map";
}

// The fields of one record, by name from an object or by position from an array.
class RecordReader {
public:
  // The order of `fields` gives each field's position when the record arrives as an array.
  RecordReader(const Json &value, std::string_view type, std::initializer_list<std::string_view> fields)
      : value_(value), type_(type), fields_(fields) {}

  // For an object, only the listed fields are checked for a duplicate mark and other members are
  // ignored. An array is accepted whatever its length.
  Status check_shape() const {
    if (value_.is_object()) {
      for (auto name : fields_) {
        auto it = value_.find(name);
        if (it != value_.end() && is_duplicate_marker(*it)) return fail("duplicate field `" + std::string(name) + "`");
      }
      return {};
    }
    if (value_.is_array()) return {};
    return fail("invalid type: " + kind_of(value_) + ", expected " + type_);
  }

  // The field's value, or null when it is absent.
  const Json *field(std::string_view name) const {
    if (value_.is_object()) {
      auto it = value_.find(name);
      return it == value_.end() ? nullptr : &*it;
    }
    // By position: with fields {"id", "type", "url", "sha1"}, "url" is element 2, so a two-element
    // array leaves it absent.
    std::size_t position = 0;
    while (position < fields_.size() && fields_[position] != name) ++position;
    return position < value_.size() ? &value_[position] : nullptr;
  }

  // An absent optional field reads as an empty string, which is how VersionEntry records a missing
  // sha1.
  Result<std::string> string(std::string_view name, bool required) const {
    const Json *at = field(name);
    if (at == nullptr) {
      if (required) return fail("missing field `" + std::string(name) + "`");
      return std::string();
    }
    if (!at->is_string()) return fail("invalid type: " + kind_of(*at) + ", expected a string");
    return at->get<std::string>();
  }

private:
  const Json &value_;
  std::string type_;
  std::vector<std::string_view> fields_;
};

Result<VersionEntry> parse_version_entry(const Json &value) {
  // The type name only appears in error text.
  const RecordReader record(value, "struct VersionEntry", {"id", "type", "url", "sha1"});
  if (auto shape = record.check_shape(); !shape) return fail(shape.error());
  VersionEntry entry;
  // Each tuple binds a field name to its destination member and whether it is required; only
  // "sha1" may be missing.
  for (auto [name, field, required] : {std::tuple{"id", &entry.id, true}, std::tuple{"type", &entry.type, true},
                                       std::tuple{"url", &entry.url, true}, std::tuple{"sha1", &entry.sha1, false}}) {
    auto text = record.string(name, required);
    if (!text) return fail(text.error());
    *field = std::move(*text);
  }
  return entry;
}

} // namespace

Result<Manifest> parse_manifest(std::string_view text) {
  // Repeated keys are marked rather than rejected, so check_shape can name the repeated field.
  auto value = parse_json(text, DuplicateKeys::Mark);
  if (!value) return fail(value.error());
  const RecordReader record(*value, "struct Manifest", {"versions"});
  if (auto shape = record.check_shape(); !shape) return fail(shape.error());
  const Json *versions = record.field("versions");
  if (versions == nullptr) return fail("missing field `versions`");
  if (!versions->is_array()) return fail("invalid type: " + kind_of(*versions) + ", expected a sequence");
  Manifest manifest;
  for (const Json &item : *versions) {
    auto entry = parse_version_entry(item);
    // A single malformed entry fails the whole manifest.
    if (!entry) return fail(entry.error());
    manifest.versions.push_back(std::move(*entry));
  }
  return manifest;
}

Result<Manifest> fetch_version_manifest() {
  const fs::path stored = data_dir() / kStoredManifest;
  auto body = get_bytes(game_hosts::manifest_url());
  if (body) {
    // A reply that arrives but does not parse returns that parse error; the stored copy is not
    // consulted in that case.
    auto manifest = parse_manifest(*body);
    // Only a reply that reads replaces the stored copy; a failed write is harmless.
    if (manifest) (void)write_file_atomic(stored, *body);
    return manifest;
  }
  auto text = read_file(stored);
  // When both the network and the stored copy fail, the network error is the one reported.
  if (!text) return fail(body.error());
  return parse_manifest(*text);
}

Result<Manifest> load_cached_manifest() {
  auto text = read_file(data_dir() / kStoredManifest);
  if (!text) return fail(text.error());
  return parse_manifest(*text);
}

// The stored list gives a quick first result; the fresh list then replaces it, or failed reports
// the error while the stored list stays shown.
void run_version_manifest_steps(const ManifestJobReport &report) {
  // Without a stored copy the fresh list below is all there is.
  if (auto cached = load_cached_manifest()) report.versions(std::move(cached->versions));
  auto fresh = fetch_version_manifest();
  if (fresh) {
    report.versions(std::move(fresh->versions));
  } else {
    report.failed(fresh.error());
  }
}

} // namespace ke
