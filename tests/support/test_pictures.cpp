#include "support/test_pictures.hpp"

#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <webp/encode.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "pictures/pictures.hpp"

namespace ke::test {
namespace {

void put_be16(std::string &b, std::size_t at, int v) {
  b[at] = char(v >> 8);
  b[at + 1] = char(v);
}

void put_le16(std::string &b, std::size_t at, int v) {
  b[at] = char(v);
  b[at + 1] = char(v >> 8);
}

} // namespace

std::string format_name(PictureFormat format) {
  const char *names[] = {"PNG", "JPEG", "GIF", "WebP"};
  return names[int(format)];
}

std::string picture_of(PictureFormat format, int width, int height) {
  Rgba pixels{width, height, {}};
  for (int i = 0; i < width * height; ++i) pixels.pixels.insert(pixels.pixels.end(), {30, 60, 90, 255});
  std::string out;
  switch (format) {
  case PictureFormat::Png:
    return encode_png(pixels).value();
  case PictureFormat::Jpeg: {
    auto sink = [](void *context, void *data, int size) {
      static_cast<std::string *>(context)->append(static_cast<const char *>(data), std::size_t(size));
    };
    EXPECT_TRUE(stbi_write_jpg_to_func(sink, &out, width, height, 4, pixels.pixels.data(), 90));
    return out;
  }
  case PictureFormat::Gif:
    return encode_gif({{&pixels, 100}}).value();
  case PictureFormat::Webp: {
    std::uint8_t *webp = nullptr;
    const std::size_t size = WebPEncodeLosslessRGBA(pixels.pixels.data(), width, height, width * 4, &webp);
    out.assign(reinterpret_cast<char *>(webp), size);
    WebPFree(webp);
    return out;
  }
  }
  return out;
}

std::string picture_declaring(PictureFormat format, int width, int height) {
  std::string b = picture_of(format, 1, 1);
  switch (format) {
  case PictureFormat::Png: // IHDR: 32-bit big-endian width and height
    put_be16(b, 18, width);
    put_be16(b, 22, height);
    break;
  case PictureFormat::Jpeg: { // the baseline frame header: 16-bit big-endian height, then width
    const auto sof = b.find("\xFF\xC0");
    put_be16(b, sof + 5, height);
    put_be16(b, sof + 7, width);
    break;
  }
  case PictureFormat::Gif: // the logical screen
    put_le16(b, 6, width);
    put_le16(b, 8, height);
    break;
  case PictureFormat::Webp: { // lossless: 14 bits each of width - 1 and height - 1
    std::uint32_t bits = 0;
    std::memcpy(&bits, b.data() + 21, 4);
    bits = (bits & ~0x0FFFFFFFu) | std::uint32_t(width - 1) | std::uint32_t(height - 1) << 14;
    std::memcpy(b.data() + 21, &bits, 4);
    break;
  }
  }
  return b;
}

} // namespace ke::test
