/*
 * Lists and changes a profile's content folders. list_folder reads one folder, keeps the entries
 * its filter accepts with an enabled flag, and sorts them by a lower-cased key; the mods list and
 * the generic list differ only in their filters. content_folder builds the folder path per content
 * kind, and the toggle and delete functions act on single entries by path.
 */
#include "profiles/content.hpp"

#include <algorithm>
#include <cwchar>
#include <locale>

#include "config/paths.hpp"
#include "core/files.hpp"
#include "i18n/i18n.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;

// The full Unicode lower-case mapping of the C.UTF-8 locale; ASCII when the
// system has no such locale.
std::string lower_case(std::string_view utf8) {
  // Made once and never freed; the construction throws when the system lacks the locale, and the
  // null then keeps lower-casing to ASCII.
  static const std::locale *locale = []() -> const std::locale * {
    try {
      return new std::locale("C.UTF-8");
    } catch (...) {
      return nullptr;
    }
  }();
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    auto byte = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the sequence length: below 0x80 one byte, from 0xF0 four, from 0xE0
    // three, anything else two.
    int len = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    // A truncated sequence at the end is copied byte by byte unchanged.
    if (len == 1 || !locale || i + len > utf8.size()) {
      out.push_back(static_cast<char>(byte < 0x80 ? std::tolower(byte) : byte));
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload bits. For "É" (C3 89): 0xC3 & 0x1F = 0x03, then (0x03
    // << 6) | 0x09 = 0xC9, which lowers to 0xE9 and is written back as C3 A9.
    char32_t cp = byte & (0x7F >> len);
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    auto lower = static_cast<char32_t>(std::use_facet<std::ctype<wchar_t>>(*locale).tolower(static_cast<wchar_t>(cp)));
    if (lower < 0x80)
      out.push_back(static_cast<char>(lower));
    else if (lower < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (lower >> 6)));
      out.push_back(static_cast<char>(0x80 | (lower & 0x3F)));
    } else if (lower < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (lower >> 12)));
      out.push_back(static_cast<char>(0x80 | ((lower >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (lower & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (lower >> 18)));
      out.push_back(static_cast<char>(0x80 | ((lower >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((lower >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (lower & 0x3F)));
    }
    i += len;
  }
  return out;
}

void sort_ignoring_case(std::vector<ContentFile> &files) {
  std::vector<std::pair<std::string, ContentFile>> keyed;
  keyed.reserve(files.size());
  for (ContentFile &f : files) keyed.emplace_back(lower_case(f.file_name), std::move(f));
  // Stable, so entries with equal keys, such as "A.jar" and "a.jar", keep their listing order.
  std::ranges::stable_sort(keyed, {}, &std::pair<std::string, ContentFile>::first);
  files.clear();
  for (auto &[key, f] : keyed) files.push_back(std::move(f));
}

// Every readable entry of a folder with its name made showable.
template <class Keep> std::vector<ContentFile> list_folder(const fs::path &folder, Keep keep) {
  std::vector<ContentFile> files;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return files;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = file_name_text(it->path());
    // The filter returns the enabled flag, or none to drop the entry.
    if (auto enabled = keep(name)) files.push_back({name, it->path(), *enabled});
  }
  sort_ignoring_case(files);
  return files;
}

} // namespace

Result<fs::path> content_folder(const Profile &profile, ContentKind kind, std::optional<std::string_view> world) {
  const fs::path game = profile_game_dir(profile.id);
  switch (kind) {
  case ContentKind::Mod:
  case ContentKind::Modpack:
    return game / "mods";
  case ContentKind::Shader:
    return game / "shaderpacks";
  case ContentKind::ResourcePack:
    return game / "resourcepacks";
  case ContentKind::DataPack:
    // An absent or empty world gives the translated prompt to pick one.
    if (!world || world->empty()) return fail(tr("mods.pick_world"));
    // The name becomes a path component: it must not climb out of "saves".
    if (!is_plain_name(*world)) return fail("invalid world name");
    return game / "saves" / *world / "datapacks";
  }
  // Reached only for a value outside the listed kinds.
  return fail(tr("mods.pick_world"));
}

std::vector<ContentFile> list_profile_mods(const Profile &profile) {
  return list_folder(profile_mods_dir(profile.id), [](const std::string &name) -> std::optional<bool> {
    // ".jar" alone is five bytes short of ".jar.disabled" but still longer than 3, so it counts as
    // an enabled mod.
    if (name.size() > 3 && name.ends_with(".jar")) return true;
    if (name.size() >= 13 && name.ends_with(".jar.disabled")) return false;
    return std::nullopt;
  });
}

std::vector<ContentFile> list_content_files(const fs::path &folder) {
  return list_folder(folder, [](const std::string &name) -> std::optional<bool> {
    // Never drops an entry; the suffix only decides the enabled flag.
    return !(name.size() >= kDisabledSuffix.size() && name.ends_with(kDisabledSuffix));
  });
}

std::vector<std::string> list_worlds(const Profile &profile) {
  std::vector<std::string> worlds;
  std::error_code ec;
  fs::directory_iterator it(profile_game_dir(profile.id) / "saves", ec);
  if (ec) return worlds;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    // Entries whose type cannot be read are left out.
    if (fs::is_directory(it->path(), type_ec) && !type_ec)
      worlds.push_back(file_name_text(it->path()));
  }
  // Plain byte order, so upper-case names come before lower-case ones.
  std::ranges::sort(worlds);
  return worlds;
}

std::optional<std::string> next_jar_in_dir(fs::directory_iterator &listing) {
  std::error_code ec;
  for (; listing != fs::directory_iterator(); listing.increment(ec)) {
    if (ec) return std::nullopt;
    std::string name = file_name_text(listing->path());
    if (name.size() > 3 && name.ends_with(".jar")) {
      // Steps past the returned entry, so the next call continues with the one after it.
      listing.increment(ec);
      return name;
    }
  }
  return std::nullopt;
}

std::string_view without_disabled_suffix(std::string_view name) {
  while (name.ends_with(kDisabledSuffix)) name.remove_suffix(kDisabledSuffix.size());
  return name;
}

Status toggle_mod_enabled(const ContentFile &file) {
  // Disabling appends one suffix; enabling strips all of them, so "a.jar.disabled.disabled"
  // becomes "a.jar".
  std::string new_name = file.enabled ? file.file_name + std::string(kDisabledSuffix)
                                      : std::string(without_disabled_suffix(file.file_name));
  const fs::path target = file.path.parent_path() / new_name;
  // Switching must never overwrite another file of the target name (both a.jar
  // and a.jar.disabled can exist).
  return with_context(rename_no_replace(file.path, target), file.file_name);
}

Status delete_content_entry(const fs::path &path) {
  std::error_code ec;
  // symlink_status does not follow links, so a link to a folder is removed as one file and its
  // target is left alone.
  auto status = fs::symlink_status(path, ec);
  if (!ec && status.type() == fs::file_type::directory)
    fs::remove_all(path, ec);
  else
    fs::remove(path, ec);
  if (ec) return fail(ec.message());
  return {};
}

} // namespace ke
