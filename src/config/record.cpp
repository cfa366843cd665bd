/*
 * Implements the non-template side of record handling: the stored forms of secrets, reading,
 * moving aside and writing record files, removal of leftover temporaries, and the scalar field
 * kinds that read_record drives. read_record_json parses a file and, when the JSON is bad or the
 * file is too large, calls move_aside so that a later write_record_file cannot overwrite the bad
 * copy. Field kinds report wrong values through invalid_type and invalid_value, whose wording
 * comes from describe_json. SecretText joins both directions: its read goes through
 * unprotect_secret, and its write goes through protect_secret and raises the caller's
 * WriteMode::secret_lost when sealing fails.
 */
#include "config/record.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <limits>
#include <system_error>

#include "core/files.hpp"
#include "core/hash.hpp"
#include "platform/process.hpp"
#include "platform/secret.hpp"

namespace ke {
namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Secrets

OrderedJson protect_secret(std::string_view secret) {
  // An empty secret is stored as a plain empty string rather than sealed, and unprotect_secret
  // reads it back through its plain-string branch.
  if (secret.empty()) return "";
  auto sealed = platform::protect_data(secret);
  // Never fall back to the clear text.
  if (!sealed) return nullptr;
  OrderedJson out = OrderedJson::object();
  out["protected"] = base64_encode(*sealed);
  return out;
}

Result<std::optional<std::string>> unprotect_secret(const Json &stored) {
  // A plain string is taken as the secret itself; only an object with a string "protected" member
  // goes through Base64 and platform unprotection.
  if (stored.is_string()) return std::optional<std::string>(stored.get<std::string>());
  if (stored.is_object()) {
    auto member = stored.find("protected");
    if (member != stored.end() && member->is_string()) {
      auto sealed = base64_decode(member->get_ref<const std::string &>());
      // Malformed Base64 counts as unreadable (an empty optional) rather than as a type error, so
      // SecretText can treat it like a secret sealed for another user.
      if (!sealed) return std::optional<std::string>{};
      return platform::unprotect_data(*sealed);
    }
  }
  // Any other kind, including an object without a string "protected" member, is a type error and
  // makes the whole record invalid.
  return std::unexpected(invalid_type(stored, "a string or a protected secret"));
}

// ---------------------------------------------------------------------------
// Record files

Result<fs::path> move_aside(const fs::path &path) {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  std::string stem = path.filename().string() + ".invalid-" + stamp;
  std::error_code ec;
  // Attempt 1 uses the bare stem and later attempts append -2 up to -999, so 999 names are tried
  // for one stamp before giving up.
  for (int attempt = 1; attempt < 1000; ++attempt) {
    fs::path target = path.parent_path() / (attempt == 1 ? stem : stem + "-" + std::to_string(attempt));
    // A dangling symlink reports as not existing, so is_symlink is checked as well; renaming onto
    // it would replace the link.
    if (fs::exists(target, ec) || fs::is_symlink(target, ec)) continue;
    fs::rename(path, target, ec);
    // A failed rename ends the search at once instead of trying the next name.
    if (ec) return fail("cannot move " + path.string() + " aside: " + ec.message());
    return target;
  }
  return fail("cannot move " + path.string() + " aside: every name is taken");
}

std::size_t remove_stale_temporaries(const fs::path &folder) {
  std::size_t removed = 0;
  std::error_code ec;
  // Iteration stops at the first error, including a folder that cannot be opened, and returns the
  // count removed so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path &path = it->path();
    auto owner = temp_owner(path.filename().string());
    // Only names that temp_owner recognises with the ".tmp" suffix are candidates; every other
    // entry in the folder is left alone.
    if (!owner || owner->suffix != ".tmp") continue;
    struct stat info {};
    // lstat rather than stat, so a symlink carrying a temporary's name is skipped instead of
    // followed.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    // A process id is reused: the temporary belongs to the running process of that
    // id only when the process started before the file was last written.
    const auto written = std::chrono::system_clock::time_point(std::chrono::seconds(info.st_mtim.tv_sec)) +
                         std::chrono::nanoseconds(info.st_mtim.tv_nsec);
    // Example: the file was last written at time T and names pid 42. If pid 42 started at or
    // before T, the file is kept. If it started after T, the id was reused and the file is
    // removed. It is also removed when no start time is returned.
    auto started = platform::process_start_time(owner->pid);
    if (started && *started <= written) continue;
    // A failed unlink is neither counted nor reported.
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

RecordRead<Json> read_record_json(const fs::path &path) {
  // Something that is not a file (a folder in its place) cannot be read: absent.
  std::error_code ec;
  // A missing path and a failed query also land here and count as absent.
  if (!fs::is_regular_file(path, ec)) return RecordAbsent{};
  // A record this large is not one the launcher wrote: reading it would only
  // stall the start.
  Result<Json> value = fail("record file larger than " + std::to_string(kMaxRecordBytes >> 20) + " MiB");
  // kMaxRecordBytes is 16 << 20 = 16777216 bytes; a file of exactly that size is still read.
  if (auto size = fs::file_size(path, ec); ec || size <= kMaxRecordBytes) {
    auto text = read_file(path);
    // A read failure counts as absent, not invalid, so the file is not moved aside.
    if (!text) return RecordAbsent{};
    value = parse_json(*text, DuplicateKeys::Mark);
  }
  if (value) return std::move(*value);
  RecordInvalid invalid{std::move(value.error()), {}};
  // When move_aside fails, moved_to stays empty, but the record is still reported as invalid.
  if (auto moved = move_aside(path)) invalid.moved_to = *moved;
  return invalid;
}

Status write_record_file(const fs::path &path, const OrderedJson &value, RecordWriteOptions options) {
  WriteOptions write;
  // Only secret-holding records get owner-only permissions; other records keep WriteOptions'
  // default permissions.
  if (options.holds_secret) write.perms = fs::perms::owner_read | fs::perms::owner_write;
  auto written = write_file_atomic(path, to_pretty(value), write);
  // The added context names only the file, not its folder.
  if (!written) return std::unexpected(std::move(written.error()).context("writing " + path.filename().string()));
  return {};
}

// ---------------------------------------------------------------------------
// Field kinds

std::string describe_json(const Json &value) {
  switch (value.type()) {
  case Json::value_t::null:
    return "null";
  case Json::value_t::boolean:
    return value.get<bool>() ? "boolean `true`" : "boolean `false`";
  case Json::value_t::number_integer:
    return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
  case Json::value_t::number_unsigned:
    return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
  case Json::value_t::number_float: {
    return "floating point `" + value.dump() + "`";
  }
  case Json::value_t::string:
    return "string " + value.dump();
  case Json::value_t::array:
    return "sequence";
  case Json::value_t::object:
    return "map";
  case Json::value_t::binary:
    return "repeated key";
  case Json::value_t::discarded:
    break;
  }
  return "nothing";
}

Error invalid_type(const Json &found, std::string_view expected) {
  return Error::msg("invalid type: " + describe_json(found) + ", expected " + std::string(expected));
}

Error invalid_value(const Json &found, std::string_view expected) {
  return Error::msg("invalid value: " + describe_json(found) + ", expected " + std::string(expected));
}

namespace {

// The unsigned integer of a JSON number without fraction or exponent, within `max`.
Result<std::uint64_t> read_unsigned(const Json &v, std::uint64_t max, std::string_view expected) {
  // Non-negative JSON integers arrive as unsigned and negative ones as signed, so both kinds are
  // checked.
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n > max) return std::unexpected(invalid_value(v, expected));
    return n;
  }
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    // nlohmann keeps "-0" as a signed zero; it is still the number 0.
    if (n != 0) return std::unexpected(invalid_value(v, expected));
    return 0;
  }
  // Fractions, exponents and non-numbers land here, e.g. 5.0 gives "invalid type: floating point
  // `5.0`, expected u32".
  return std::unexpected(invalid_type(v, expected));
}

} // namespace

Result<std::string> Text::read(const Json &v) const {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
  return v.get<std::string>();
}

Result<bool> Flag::read(const Json &v) const {
  if (!v.is_boolean()) return std::unexpected(invalid_type(v, "a boolean"));
  return v.get<bool>();
}

Result<std::uint32_t> U32::read(const Json &v) const {
  // Example: 4294967296 is one past the u32 maximum and fails as an invalid value.
  auto n = read_unsigned(v, std::numeric_limits<std::uint32_t>::max(), "u32");
  if (!n) return std::unexpected(std::move(n.error()));
  return static_cast<std::uint32_t>(*n);
}

Result<std::uint64_t> U64::read(const Json &v) const {
  return read_unsigned(v, std::numeric_limits<std::uint64_t>::max(), "u64");
}

Result<Colour::Value> Colour::read(const Json &v) const {
  if (!v.is_array()) return std::unexpected(invalid_type(v, "a colour of three integers"));
  // Example: [1, 2] fails with "invalid length 2, expected a colour of three integers".
  if (v.size() != 3)
    return std::unexpected(
        Error::msg("invalid length " + std::to_string(v.size()) + ", expected a colour of three integers"));
  Value out{};
  for (std::size_t i = 0; i < 3; ++i) {
    // Each component is capped at 255, so [256, 0, 0] fails with "expected u8"; the first bad
    // component ends the read.
    auto n = read_unsigned(v[i], 255, "u8");
    if (!n) return std::unexpected(std::move(n.error()));
    out[i] = static_cast<std::uint8_t>(*n);
  }
  return out;
}

Result<std::string> SecretText::read(const Json &v) const {
  auto secret = unprotect_secret(v);
  if (!secret) return std::unexpected(std::move(secret.error()));
  // A readable secret is returned; an empty optional means unreadable and falls through to the
  // unreadable_as_empty choice.
  if (*secret) return std::move(**secret);
  if (unreadable_as_empty) return std::string();
  return std::unexpected(Error::msg("a protected secret cannot be read by this user"));
}

OrderedJson SecretText::write(const Value &v, const WriteMode &mode) const {
  // With protection off, as in Settings::to_json, the secret is written as plain text.
  if (!mode.protect_secrets) return v;
  OrderedJson stored = protect_secret(v);
  // protect_secret gives null only when sealing a non-empty secret fails. secret_lost is mutable
  // so that a const WriteMode can report this back to the caller.
  if (stored.is_null()) mode.secret_lost = true;
  return stored;
}

} // namespace ke
