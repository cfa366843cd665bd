/*
 * Reads the recap session files of every game folder. parse_session checks the JSON against a
 * record spec whose field readers accept integers only. load_recap_sessions walks
 * "instances/<game>/tamsor/recap", parses each ".json" file and keeps the ones that parse. A
 * folder that cannot be listed is skipped, and a listing error stops the walk at that point,
 * keeping what was read so far.
 */
#include "recap/session.hpp"

#include <filesystem>
#include <limits>
#include <system_error>

#include "config/paths.hpp"
#include "config/record.hpp"
#include "core/files.hpp"
#include "core/json.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;

// An unsigned integer as the file gives it: "-0" is a signed number and refused.
struct Count {
  using Value = std::uint64_t;
  // Only JSON unsigned integers pass; a negative value or a float is refused with "not an unsigned
  // integer".
  Result<Value> read(const Json &v) const {
    if (!v.is_number_unsigned()) return fail("not an unsigned integer");
    return v.get<std::uint64_t>();
  }
};

// Unix milliseconds, before 1970 too.
struct Millis {
  using Value = std::int64_t;
  // An unsigned value above the int64 maximum fails as out of range; any other integer, negative
  // included, passes as it is.
  Result<Value> read(const Json &v) const {
    if (v.is_number_unsigned()) {
      auto u = v.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return fail("integer out of range");
      return static_cast<std::int64_t>(u);
    }
    if (!v.is_number_integer()) return fail("not an integer");
    return v.get<std::int64_t>();
  }
};

// An object of counts by name.
struct Counts {
  using Value = std::unordered_map<std::string, std::uint64_t>;
  // The first bad value fails the whole object, and its error is passed on unchanged.
  Result<Value> read(const Json &v) const {
    if (!v.is_object()) return fail("not an object");
    Value counts;
    counts.reserve(v.size());
    for (const auto &[name, value] : v.items()) {
      auto n = Count{}.read(value);
      if (!n) return fail(std::move(n.error()));
      counts.emplace(name, *n);
    }
    return counts;
  }
};

// The fields in the order of the array form.
const auto kSessionSpec =
    record_spec<Session>("Session", field("start", &Session::start, Millis{}), field("end", &Session::end, Millis{}),
                         field("server", &Session::server, Text{}), field("name", &Session::name, Text{}),
                         field("ticks", &Session::ticks, Count{}), field("slots", &Session::slots, List<Count>{}),
                         field("stats", &Session::stats, Counts{}), field("placed", &Session::placed, Counts{}));

} // namespace

Result<Session> parse_session(std::string_view bytes) {
  // Nesting deeper than kSessionMaxDepth, JSON errors and record errors all come back as a failed
  // Result.
  auto doc = parse_json(bytes, DuplicateKeys::MarkTopLevel, kSessionMaxDepth);
  if (!doc) return fail(std::move(doc.error()));
  return read_record(*doc, kSessionSpec, Session{});
}

std::vector<Session> load_recap_sessions() {
  std::vector<Session> sessions;
  std::error_code ec;
  fs::directory_iterator instances(data_path("instances"), ec);
  if (ec) return sessions;
  for (auto game = instances; game != fs::directory_iterator(); game.increment(ec)) {
    if (ec) break;
    std::error_code recap_ec;
    fs::directory_iterator files(game->path() / "tamsor" / "recap", recap_ec);
    // A game folder without tamsor/recap is skipped and does not end the walk.
    if (recap_ec) continue;
    for (auto file = files; file != fs::directory_iterator(); file.increment(recap_ec)) {
      if (recap_ec) break;
      // path::extension gives "" for ".json" itself, which is not a session.
      if (file->path().extension() != ".json") continue;
      auto bytes = read_file(file->path());
      if (!bytes) continue;
      // Sessions that fail to parse are dropped without a trace, so one bad file costs only
      // itself.
      if (auto session = parse_session(*bytes)) sessions.push_back(std::move(*session));
    }
  }
  return sessions;
}

} // namespace ke
