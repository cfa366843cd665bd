#include "recap/session.hpp"

#include <array>
#include <filesystem>
#include <limits>
#include <system_error>

#include "config/paths.hpp"
#include "core/files.hpp"
#include "core/json.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;

// The keys in the order of the array form.
constexpr std::array<std::string_view, 8> kSessionKeys = {"start", "end",   "server", "name",
                                                          "ticks", "slots", "stats",  "placed"};

Result<std::uint64_t> unsigned_value(const Json &v) {
  if (!v.is_number_unsigned()) return fail("not an unsigned integer");
  return v.get<std::uint64_t>();
}

Result<std::int64_t> signed_value(const Json &v) {
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return fail("integer out of range");
    return static_cast<std::int64_t>(u);
  }
  if (!v.is_number_integer()) return fail("not an integer");
  return v.get<std::int64_t>();
}

Result<std::string> string_value(const Json &v) {
  if (!v.is_string()) return fail("not a string");
  return v.get<std::string>();
}

Result<std::unordered_map<std::string, std::uint64_t>> counts_value(const Json &v) {
  if (!v.is_object()) return fail("not an object");
  std::unordered_map<std::string, std::uint64_t> counts;
  counts.reserve(v.size());
  for (const auto &[name, value] : v.items()) {
    auto n = unsigned_value(value);
    if (!n) return fail(std::move(n.error()));
    counts.emplace(name, *n);
  }
  return counts;
}

Status read_field(Session &s, std::size_t index, const Json &v) {
  const auto take = [](auto &field, auto result) -> Status {
    if (!result) return fail(std::move(result.error()));
    field = std::move(*result);
    return {};
  };
  switch (index) {
  case 0:
    return take(s.start, signed_value(v));
  case 1:
    return take(s.end, signed_value(v));
  case 2:
    return take(s.server, string_value(v));
  case 3:
    return take(s.name, string_value(v));
  case 4:
    return take(s.ticks, unsigned_value(v));
  case 5: {
    if (!v.is_array()) return fail("not an array");
    s.slots.clear();
    for (const auto &slot : v) {
      auto n = unsigned_value(slot);
      if (!n) return fail(std::move(n.error()));
      s.slots.push_back(*n);
    }
    return {};
  }
  case 6:
    return take(s.stats, counts_value(v));
  default:
    return take(s.placed, counts_value(v));
  }
}

} // namespace

Result<Session> parse_session(std::string_view bytes) {
  auto doc = parse_json(bytes, DuplicateKeys::MarkTopLevel, kSessionMaxDepth);
  if (!doc) return fail(std::move(doc.error()));
  Session s;
  if (doc->is_array()) {
    if (doc->size() > kSessionKeys.size()) return fail("more than eight values");
    for (std::size_t i = 0; i < doc->size(); ++i)
      if (auto ok = read_field(s, i, (*doc)[i]); !ok)
        return fail(std::move(ok.error()).context(std::string(kSessionKeys[i])));
    return s;
  }
  if (!doc->is_object()) return fail("not an object");
  for (std::size_t i = 0; i < kSessionKeys.size(); ++i) {
    auto it = doc->find(kSessionKeys[i]);
    if (it == doc->end()) continue;
    if (is_duplicate_marker(*it)) return fail(std::string(kSessionKeys[i]) + ": given twice");
    if (auto ok = read_field(s, i, *it); !ok) return fail(std::move(ok.error()).context(std::string(kSessionKeys[i])));
  }
  return s;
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
    if (recap_ec) continue;
    for (auto file = files; file != fs::directory_iterator(); file.increment(recap_ec)) {
      if (recap_ec) break;
      // path::extension gives "" for ".json" itself, which is not a session.
      if (file->path().extension() != ".json") continue;
      auto bytes = read_file(file->path());
      if (!bytes) continue;
      if (auto session = parse_session(*bytes)) sessions.push_back(std::move(*session));
    }
  }
  return sessions;
}

} // namespace ke
