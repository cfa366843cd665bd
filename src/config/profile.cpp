/*
 * Reads and writes the profile list in profiles.json through a record spec, with loaders named by
 * a fixed table, and creates profiles with random hex ids. Each entry read from the file starts
 * from a freshly created profile, so fields the entry lacks keep their defaults and an id that is
 * not a plain name is replaced by that fresh id. A list that cannot be read, or that is empty,
 * gives the two default profiles instead.
 */
#include "config/profile.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "config/paths.hpp"
#include "config/record.hpp"
#include "core/files.hpp"
#include "platform/random.hpp"

namespace ke {
namespace {

constexpr std::pair<Loader, std::string_view> kLoaderNames[] = {
    {Loader::Vanilla, "Vanilla"},
    {Loader::Forge, "Forge"},
    {Loader::Fabric, "Fabric"},
    {Loader::NeoForge, "NeoForge"},
};
constexpr auto kLoader = enumeration(kLoaderNames, "one of `Vanilla`, `Forge`, `Fabric`, `NeoForge`");

// clang-format off
constexpr auto kProfileSpec = record_spec<Profile>("Profile",
    field("id", &Profile::id, Text{}),
    field("name", &Profile::name, Text{}),
    field("mc_version", &Profile::mc_version, Text{}),
    field("loader", &Profile::loader, kLoader),
    field("loader_version", &Profile::loader_version, Text{}),
    field("installed_version_id", &Profile::installed_version_id, Optional<Text>{}),
    field("modpack", &Profile::modpack, Optional<Text>{}),
    field("ram_override_mb", &Profile::ram_override_mb, Optional<U32>{}),
    field("icon", &Profile::icon, Text{}),
    field("image", &Profile::image, Optional<Text>{}),
    field("tamsor", &Profile::tamsor, Flag{}),
    field("client_mods", &Profile::client_mods, Flag{}));
// clang-format on

std::filesystem::path profiles_file() { return data_dir() / "profiles.json"; }

// The id and the picture name become path components (instances/<id>,
// profile_images/<image>), so from a file they are taken only as one plain name.
Profile made_safe(Profile profile, const std::string &fresh_id) {
  // An id such as "a/b" or ".." would leave the instances folder, so it is replaced. An unsafe
  // picture name is dropped, not replaced.
  if (!is_plain_name(profile.id)) profile.id = fresh_id;
  if (profile.image && !is_plain_name(*profile.image)) profile.image.reset();
  return profile;
}

Result<std::vector<Profile>> read_profile_list(const Json &value) {
  if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence of profiles"));
  std::vector<Profile> profiles;
  profiles.reserve(value.size());
  for (const auto &entry : value) {
    // A new id is drawn for every entry, also when the entry has its own; it is used only when the
    // stored id is rejected.
    Profile fresh = Profile::create();
    std::string fresh_id = fresh.id;
    auto profile = read_record(entry, kProfileSpec, std::move(fresh));
    // One bad entry fails the whole list, and load_profiles then falls back to the default
    // profiles.
    if (!profile) return std::unexpected(std::move(profile.error()));
    profiles.push_back(made_safe(std::move(*profile), fresh_id));
  }
  return profiles;
}

} // namespace

std::string_view loader_name(Loader loader) { return kLoader.name_of(loader); }

std::optional<Loader> loader_from_name(std::string_view name) { return kLoader.from_name(name); }

std::string new_profile_id() {
  auto id = platform::random_uuid_hex();
  if (!id) {
    // Without an id no profile can exist; there is nothing sensible to go on with.
    std::fprintf(stderr, "fatal: %s\n", id.error().to_string().c_str());
    // The process ends here: every profile needs an id, and no other source of one exists.
    std::abort();
  }
  return *id;
}

Profile Profile::create() {
  Profile profile;
  profile.id = new_profile_id();
  return profile;
}

std::vector<Profile> default_profiles() {
  Profile latest = Profile::create();
  latest.name = "Latest (26.3)";
  Profile pvp = Profile::create();
  pvp.name = "PvP 1.8.9";
  pvp.mc_version = "1.8.9";
  pvp.icon = "\u2694";
  return {std::move(latest), std::move(pvp)};
}

std::vector<Profile> load_profiles() {
  auto read = read_record_file<std::vector<Profile>>(profiles_file(), read_profile_list);
  std::vector<Profile> profiles;
  if (auto *loaded = std::get_if<std::vector<Profile>>(&read)) profiles = std::move(*loaded);
  // The defaults are not written back here; they reach the file with the next save_profiles.
  if (profiles.empty()) profiles = default_profiles();
  return profiles;
}

void save_profiles(const std::vector<Profile> &profiles) {
  OrderedJson list = OrderedJson::array();
  for (const auto &profile : profiles) list.push_back(write_record(profile, kProfileSpec));
  // Failures are ignored: the list stays in memory and goes out with the next save.
  (void)write_record_file(profiles_file(), list);
}

std::optional<std::filesystem::path> profile_image_path(const Profile &profile) {
  // Asked first, so the profile_images folder is ensured even for a profile without a picture.
  std::filesystem::path folder = data_path("profile_images");
  // Checked again here, so a profile that did not pass through made_safe can still only name a
  // file inside this folder.
  if (!profile.image || !is_plain_name(*profile.image)) return std::nullopt;
  std::filesystem::path path = folder / *profile.image;
  std::error_code ec;
  // An error while checking counts as a missing picture.
  if (!std::filesystem::exists(path, ec) || ec) return std::nullopt;
  return path;
}

} // namespace ke
