#include "profiles/pictures.hpp"

#include <webp/decode.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

#include <stb_image.h>

#include "config/paths.hpp"
#include "core/files.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMaxImageBytes = 512ull << 20;

enum class Format { Png, Jpeg, Gif, Bmp, Webp };

std::optional<Format> sniff(std::string_view b) {
  if (b.starts_with("\x89PNG\r\n\x1a\n")) return Format::Png;
  if (b.starts_with("\xFF\xD8\xFF")) return Format::Jpeg;
  if (b.starts_with("GIF87a") || b.starts_with("GIF89a")) return Format::Gif;
  if (b.starts_with("BM")) return Format::Bmp;
  if (b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP") return Format::Webp;
  return std::nullopt;
}

const stbi_uc *bytes_of(std::string_view b) { return reinterpret_cast<const stbi_uc *>(b.data()); }

bool too_large(int w, int h, int frames = 1) {
  return w <= 0 || h <= 0 || std::uint64_t(w) * std::uint64_t(h) * 4 * std::uint64_t(frames) > kMaxImageBytes;
}

Result<DecodedImage> decode_webp(std::string_view b) {
  int w = 0, h = 0;
  auto data = reinterpret_cast<const std::uint8_t *>(b.data());
  if (!WebPGetInfo(data, b.size(), &w, &h) || too_large(w, h)) return fail("cannot decode the WebP picture");
  DecodedImage image{w, h, {std::vector<std::uint8_t>(std::size_t(w) * h * 4)}, {0}};
  if (!WebPDecodeRGBAInto(data, b.size(), image.frames[0].data(), image.frames[0].size(), w * 4))
    return fail("cannot decode the WebP picture");
  return image;
}

Result<DecodedImage> decode_gif(std::string_view b) {
  int *delays = nullptr;
  int w = 0, h = 0, frames = 0, channels = 0;
  if (!stbi_info_from_memory(bytes_of(b), int(b.size()), &w, &h, &channels) || too_large(w, h))
    return fail(stbi_failure_reason() ? stbi_failure_reason() : "cannot decode the picture");
  std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
      stbi_load_gif_from_memory(bytes_of(b), int(b.size()), &delays, &w, &h, &frames, &channels, 4), &stbi_image_free);
  std::unique_ptr<int, decltype(&stbi_image_free)> delay_owner(delays, &stbi_image_free);
  if (!pixels || frames <= 0 || too_large(w, h, frames)) return fail("cannot decode the GIF picture");
  DecodedImage image{w, h, {}, {}};
  const std::size_t frame_size = std::size_t(w) * h * 4;
  for (int i = 0; i < frames; ++i) {
    image.frames.emplace_back(pixels.get() + i * frame_size, pixels.get() + (i + 1) * frame_size);
    image.frame_ms.push_back(delays && delays[i] > 0 ? delays[i] : 100);
  }
  return image;
}

Result<DecodedImage> decode_still(std::string_view b) {
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(bytes_of(b), int(b.size()), &w, &h, &channels) || too_large(w, h))
    return fail("cannot decode the picture");
  std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
      stbi_load_from_memory(bytes_of(b), int(b.size()), &w, &h, &channels, 4), &stbi_image_free);
  if (!pixels) return fail(stbi_failure_reason() ? stbi_failure_reason() : "cannot decode the picture");
  return DecodedImage{w, h, {std::vector<std::uint8_t>(pixels.get(), pixels.get() + std::size_t(w) * h * 4)}, {0}};
}

fs::path images_folder() { return data_path("profile_images"); }

} // namespace

std::string picture_extension_of(std::string_view file_name) {
  auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "png";
  std::string ext(file_name.substr(dot + 1));
  std::ranges::transform(ext, ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext;
}

std::string_view stored_picture_extension(std::string_view ext) {
  for (std::string_view kept : {"jpeg", "webp", "jpg", "gif", "png"})
    if (ext == kept) return kept;
  return "png";
}

void save_profile_image(Profile &profile, std::string_view bytes, std::string_view extension) {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  save_profile_image_at(profile, bytes, extension, ms < 0 ? 0 : std::uint64_t(ms));
}

void save_profile_image_at(Profile &profile, std::string_view bytes, std::string_view extension,
                           std::uint64_t unix_ms) {
  std::string name =
      profile.id + "-" + std::to_string(unix_ms) + "." + std::string(stored_picture_extension(extension));
  if (!is_plain_name(name)) return;
  if (!write_file_atomic(images_folder() / name, bytes)) return;
  // Two pictures stored within the same millisecond share a name: the file just
  // written is the new picture and must not be removed as the old one.
  if (profile.image == name) return;
  remove_profile_image(profile);
  profile.image = std::move(name);
}

void remove_profile_image(Profile &profile) {
  std::optional<std::string> name = std::exchange(profile.image, std::nullopt);
  if (!name || !is_plain_name(*name)) return;
  std::error_code ec;
  fs::remove(images_folder() / *name, ec);
}

Result<DecodedImage> decode_image(std::string_view bytes) {
  if (bytes.size() > std::size_t(INT32_MAX)) return fail("picture too large");
  auto format = sniff(bytes);
  if (!format) return fail("unknown picture format");
  switch (*format) {
  case Format::Webp:
    return decode_webp(bytes);
  case Format::Gif:
    return decode_gif(bytes);
  default:
    return decode_still(bytes);
  }
}

} // namespace ke
