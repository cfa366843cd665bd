// Listing clips: folders from the profiles and the companion mod's setting, then
// directory listings only (no clip is opened).
#include "clips/listing.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <system_error>

#include "clips/clip.hpp"
#include "config/paths.hpp"
#include "core/files.hpp"
#include "core/json.hpp"
#include "core/text.hpp"
#include "i18n/i18n.hpp"

namespace ke::clips {
namespace {

// Text after the last '.', unless that '.' starts the name.
std::string_view extension_of(std::string_view name) {
  // A leading dot is not an extension, so ".avi" has none; "a.b.avi" gives "avi".
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

std::string_view stem_of(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

// Compares ASCII case-insensitively, so "CLIP.AVI" matches.
bool is_avi(std::string_view name) {
  auto ext = extension_of(name);
  return ext.size() == 3 && std::equal(ext.begin(), ext.end(), "avi", [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
         });
}

std::int64_t modified_ms_of(const struct stat &st) {
  // Times before the epoch count as 0.
  if (st.st_mtim.tv_sec < 0) return 0;
  return std::int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
}

void list_folder(const fs::path &folder, const std::string &profile_name, std::vector<ClipEntry> &out) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // A folder that cannot be opened, or an error during iteration, ends this folder's listing
  // quietly. Files whose stat fails are skipped.
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    if (!is_avi(name)) continue;
    struct stat st {};
    if (::stat(it->path().c_str(), &st) != 0) continue;
    out.push_back({it->path(), profile_name, clip_title(name), modified_ms_of(st), std::uint64_t(st.st_size)});
  }
}

// The whole text must be digits, so signs, blanks and trailing text are refused. Example: "07"
// gives 7.
std::optional<unsigned> unsigned_decimal(std::string_view s) {
  unsigned v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

std::optional<std::int32_t> signed_decimal(std::string_view s) {
  std::int32_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

std::string element(const std::string &list, std::int64_t index) {
  auto parts = text::split(list, ',');
  // An index outside the comma-separated list yields an empty string.
  if (index < 0 || std::uint64_t(index) >= parts.size()) return {};
  return std::string(parts[std::size_t(index)]);
}

} // namespace

fs::path clips_folder(const fs::path &game_dir) {
  fs::path fallback = game_dir / "clips";
  auto bytes = read_file(game_dir / "config" / "tamsor.json");
  if (!bytes) return fallback;
  auto doc = parse_json(*bytes);
  if (!doc) return fallback;
  const nlohmann::json *v = &*doc;
  // Walks clips → settings → folder. A missing level, a non-object, a non-string or blank text
  // falls back to game_dir/clips, and a relative setting is taken from game_dir.
  for (const char *key : {"clips", "settings", "folder"}) {
    if (!v->is_object() || !v->contains(key)) return fallback;
    v = &(*v)[key];
  }
  if (!v->is_string()) return fallback;
  std::string setting(text::trim_unicode_space(v->get<std::string>()));
  if (setting.empty()) return fallback;
  fs::path folder(setting);
  return folder.is_absolute() ? folder : game_dir / folder;
}

// Path equality by components: repeated separators and "." do not count; no case
// folding, no link resolution, ".." kept as it is.
std::vector<std::string> components(const fs::path &path) {
  std::vector<std::string> out;
  for (const auto &part : path)
    if (part != "." && !part.empty()) out.push_back(part.string());
  return out;
}

void add_clip_folder(ClipFolders &folders, const fs::path &folder, std::string profile_name) {
  auto key = components(folder);
  auto same = [&](const auto &entry) { return components(entry.first) == key; };
  // The first folder added wins and keeps its profile name, so two spellings of the same path are
  // listed once.
  if (std::ranges::any_of(folders, same)) return;
  folders.emplace_back(folder, std::move(profile_name));
}

std::vector<ClipEntry> gather_clips(const std::vector<Profile> &profiles) {
  ClipFolders folders;
  fs::path instances = data_path("instances");
  // Profiles go in first, so their names win over the "" given to the same folders found by the
  // instance scan.
  for (const auto &p : profiles) add_clip_folder(folders, clips_folder(instances / p.id), p.name);
  std::error_code ec;
  fs::directory_iterator it(instances, ec);
  if (!ec)
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      add_clip_folder(folders, clips_folder(it->path()), "");
    }
  std::vector<ClipEntry> out;
  for (const auto &[folder, name] : folders) list_folder(folder, name, out);
  // Newest first. A stable sort keeps folder order among equal times.
  std::ranges::stable_sort(out, std::greater<>(), &ClipEntry::modified_ms);
  return out;
}

std::error_code delete_clip_files(const fs::path &clip) {
  std::error_code ec;
  // A clip that is already gone is reported as an error. The layer file is then removed if
  // present, and its errors are ignored.
  if (!fs::remove(clip, ec) && !ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
  if (ec) return ec;
  std::error_code ignored;
  fs::remove(layer_file_path(clip), ignored);
  return {};
}

std::string clip_title(std::string_view file_name) {
  std::string_view stem = stem_of(file_name);
  // A stem that is not valid UTF-8 gives the title of an empty name, and every leading "clip_" is
  // stripped; "clip_clip_x" becomes "x".
  if (!text::is_valid_utf8(stem)) stem = {};
  while (stem.starts_with("clip_")) stem.remove_prefix(5);
  return text::dated_title(stem);
}

std::pair<std::string, std::string> clip_date_texts(std::string_view title) {
  // Expects "D.M.Y rest". With no blank, or a date that does not parse, the title comes back whole
  // with an empty time.
  auto blank = title.find(' ');
  if (blank == std::string_view::npos) return {std::string(title), {}};
  auto parts = text::split(title.substr(0, blank), '.');
  auto day = parts.size() >= 3 ? unsigned_decimal(parts[0]) : std::nullopt;
  auto month = parts.size() >= 3 ? unsigned_decimal(parts[1]) : std::nullopt;
  auto year = parts.size() >= 3 ? signed_decimal(parts[2]) : std::nullopt;
  if (!day || !month || !year || *month < 1 || *month > 12) return {std::string(title), {}};
  static constexpr int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count as the year before; for example 5.2.2024 uses y = 2023.
  std::int64_t y = *month < 3 ? std::int64_t(*year) - 1 : *year;
  // Sakamoto's rule with truncating division; a negative result names no day.
  std::int64_t w = (y + y / 4 - y / 100 + y / 400 + t[*month - 1] + std::int64_t(*day)) % 7;
  std::string date = tr_with("clips.date", {element(tr("clips.days"), w), std::to_string(*day),
                                            element(tr("clips.months"), *month - 1), std::to_string(*year)});
  return {date, tr_with("clips.time", {title.substr(blank + 1)})};
}

} // namespace ke::clips
