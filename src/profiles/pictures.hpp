#pragma once
// Profile pictures: files in the data folder's profile_images, one per profile,
// named <id>-<milliseconds>.<extension>. Their bytes are decoded by
// pictures/pictures.hpp.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "config/profile.hpp"
#include "core/error.hpp"
#include "pictures/pictures.hpp"

namespace ke {

// The extension a picked file's name gives: after the last '.', lower case; "png"
// when the name has none (or only a leading dot).
std::string picture_extension_of(std::string_view file_name);

// jpeg, webp, jpg, gif and png are kept; anything else becomes png.
std::string_view stored_picture_extension(std::string_view extension);

// Writes the bytes as the profile's new picture, then removes the old one. On a
// failed write the profile and its old picture stay as they were.
void save_profile_image(Profile &profile, std::string_view bytes, std::string_view extension);
// The same at a given time (milliseconds since 1970).
void save_profile_image_at(Profile &profile, std::string_view bytes, std::string_view extension, std::uint64_t unix_ms);

// Deletes the profile's picture file (only a plain name inside profile_images) and
// clears the reference. Errors are ignored.
void remove_profile_image(Profile &profile);

} // namespace ke
