/*
 * Stores one picture file per profile in profile_images, named from the id, a millisecond stamp
 * and a restricted extension. Saving writes the new file first and only then deletes the old one
 * through remove_profile_image, which also clears profile.image. A failed write therefore leaves
 * the old file and the reference untouched.
 */
#include "profiles/pictures.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

#include "config/paths.hpp"
#include "core/files.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;

fs::path images_folder() { return data_path("profile_images"); }

} // namespace

std::string picture_extension_of(std::string_view file_name) {
  auto dot = file_name.rfind('.');
  // A dot at index 0 is a name like ".png" with no stem, which counts as having no extension.
  // Example: "Photo.JPG" gives "jpg".
  if (dot == std::string_view::npos || dot == 0) return "png";
  std::string ext(file_name.substr(dot + 1));
  std::ranges::transform(ext, ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext;
}

std::string_view stored_picture_extension(std::string_view ext) {
  // Returning the table's literal rather than the argument gives a view that outlives the caller's
  // string.
  for (std::string_view kept : {"jpeg", "webp", "jpg", "gif", "png"})
    if (ext == kept) return kept;
  return "png";
}

void save_profile_image(Profile &profile, std::string_view bytes, std::string_view extension) {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  // A clock set before 1970 gives a negative count, which is clamped to 0 for the unsigned stamp.
  save_profile_image_at(profile, bytes, extension, ms < 0 ? 0 : std::uint64_t(ms));
}

void save_profile_image_at(Profile &profile, std::string_view bytes, std::string_view extension,
                           std::uint64_t unix_ms) {
  std::string name =
      profile.id + "-" + std::to_string(unix_ms) + "." + std::string(stored_picture_extension(extension));
  // An id containing separators would produce a name that is not plain, and then nothing is
  // written.
  if (!is_plain_name(name)) return;
  if (!write_file_atomic(images_folder() / name, bytes)) return;
  // Two pictures stored within the same millisecond share a name: the file just
  // written is the new picture and must not be removed as the old one.
  if (profile.image == name) return;
  remove_profile_image(profile);
  profile.image = std::move(name);
}

void remove_profile_image(Profile &profile) {
  // The reference is cleared even when the name is unusable or the file cannot be removed.
  std::optional<std::string> name = std::exchange(profile.image, std::nullopt);
  if (!name || !is_plain_name(*name)) return;
  std::error_code ec;
  fs::remove(images_folder() / *name, ec);
}

} // namespace ke
