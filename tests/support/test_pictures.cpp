#include "support/test_pictures.hpp"

#include <gtest/gtest.h>
#include <turbojpeg.h>
#include <webp/encode.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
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

constexpr std::uint8_t kColour[4] = {30, 60, 90, 255};

void put_be32(std::string &b, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b += char(v >> shift);
}

void png_chunk(std::string &png, std::string_view type, std::string_view data) {
  put_be32(png, std::uint32_t(data.size()));
  const std::size_t start = png.size();
  png.append(type);
  png.append(data);
  put_be32(png, std::uint32_t(crc32(0, reinterpret_cast<const Bytef *>(png.data() + start), uInt(png.size() - start))));
}

// Written row by row: the first row's pixels each the same as the one before
// (filter "sub"), every later row the same as the one above (filter "up"), so a
// picture of hundreds of megabytes costs a few rows of memory and compresses to
// little.
std::string flat_png(int width, int height) {
  std::string png("\x89PNG\r\n\x1a\n", 8), header;
  put_be32(header, std::uint32_t(width));
  put_be32(header, std::uint32_t(height));
  header += std::string("\x08\x06\0\0\0", 5); // 8-bit RGBA
  png_chunk(png, "IHDR", header);
  std::string first(1 + std::size_t(width) * 4, '\0'), later(1 + std::size_t(width) * 4, '\0');
  first[0] = 1;
  std::memcpy(first.data() + 1, kColour, 4);
  later[0] = 2;
  z_stream z{};
  deflateInit(&z, Z_BEST_SPEED);
  std::string data, out(1 << 16, '\0');
  for (int y = 0; y < height; ++y) {
    const std::string &row = y == 0 ? first : later;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(row.data()));
    z.avail_in = uInt(row.size());
    const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = reinterpret_cast<Bytef *>(out.data());
      z.avail_out = uInt(out.size());
      deflate(&z, flush);
      data.append(out.data(), out.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  png_chunk(png, "IDAT", data);
  png_chunk(png, "IEND", "");
  return png;
}

struct TjDestroyer {
  void operator()(void *handle) const { tjDestroy(handle); }
};

// Through libjpeg-turbo from flat 4:2:0 planes, the way a camera stores it: a
// photo of tens of megapixels costs 1.5 bytes a pixel to make, not the 4 of RGBA.
std::string flat_jpeg(int width, int height) {
  const auto [r, g, b, a] = kColour;
  const double y = 0.299 * r + 0.587 * g + 0.114 * b;
  const std::uint8_t values[3] = {std::uint8_t(std::lround(y)), std::uint8_t(std::lround(128 + (b - y) / 1.772)),
                                  std::uint8_t(std::lround(128 + (r - y) / 1.402))};
  std::vector<std::uint8_t> planes[3];
  const unsigned char *starts[3];
  for (int i = 0; i < 3; ++i) {
    planes[i].assign(tjPlaneSizeYUV(i, width, 0, height, TJSAMP_420), values[i]);
    starts[i] = planes[i].data();
  }
  std::unique_ptr<void, TjDestroyer> tj(tjInitCompress());
  unsigned char *jpeg = nullptr;
  unsigned long size = 0;
  EXPECT_EQ(tjCompressFromYUVPlanes(tj.get(), starts, width, nullptr, height, TJSAMP_420, &jpeg, &size, 90, 0), 0);
  std::string out(reinterpret_cast<const char *>(jpeg), size);
  tjFree(jpeg);
  return out;
}

} // namespace

std::string format_name(PictureFormat format) {
  const char *names[] = {"PNG", "JPEG", "GIF", "WebP"};
  return names[int(format)];
}

std::string picture_of(PictureFormat format, int width, int height) {
  if (format == PictureFormat::Png) return flat_png(width, height);
  if (format == PictureFormat::Jpeg) return flat_jpeg(width, height);
  Rgba pixels{width, height, Pixels(std::size_t(width) * height * 4)};
  for (std::size_t i = 0; i < pixels.pixels.size(); i += 4) std::memcpy(&pixels.pixels[i], kColour, 4);
  std::string out;
  switch (format) {
  case PictureFormat::Png:
  case PictureFormat::Jpeg:
    break;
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

std::string gif_of_tiny_frames(int w, int h, int frames) {
  std::string b = "GIF89a";
  b.resize(10);
  put_le16(b, 6, w);
  put_le16(b, 8, h);
  b += std::string("\x80\0\0", 3);             // a global colour table of two entries
  b += std::string("\xC8\x64\x33\0\0\xFF", 6); // (200, 100, 51) and blue
  for (int i = 0; i < frames; ++i) {
    b += std::string("\x2C\0\0\0\0\x01\0\x01\0\0", 10); // one pixel at (0, 0)
    b += std::string("\x02\x02\x44\x01\0", 5);          // in colour 0
  }
  return b + '\x3B';
}

std::string three_frame_front_gif() {
  std::vector<Rgba> pictures;
  for (std::uint8_t red : {40, 120, 200}) {
    Rgba picture{20, 40, {}};
    for (int i = 0; i < 20 * 40; ++i) picture.pixels.insert(picture.pixels.end(), {red, 90, 90, 255});
    pictures.push_back(std::move(picture));
  }
  return encode_gif({{&pictures[0], 100}, {&pictures[1], 100}, {&pictures[2], 100}}).value();
}

std::vector<DamagedGif> damaged_front_gifs() {
  const std::string good = three_frame_front_gif();
  // Each frame starts with its graphic control block; the image descriptor follows
  // 8 bytes on, the image's data ends just before the next frame.
  std::vector<std::size_t> frame;
  for (auto at = good.find("\x21\xF9\x04"); at != std::string::npos; at = good.find("\x21\xF9\x04", at + 1))
    frame.push_back(at);
  if (frame.size() != 3) throw std::logic_error("the front GIF's frames are not where they were");
  std::string undefined_code = good, outside = good, unknown_record = good, control_size = good;
  // The second image replaced by one of 1 x 2 pixels with two colours, whose 3-bit
  // codes are clear, 0, 7 and end: 7 is not in the table yet (6 comes next).
  undefined_code.replace(frame[1] + 8, frame[2] - frame[1] - 8,
                         std::string("\x2C\0\0\0\0\x01\0\x02\0\x80"
                                     "\xFF\0\0\0\xFF\0"
                                     "\x02\x02\xC4\x0B\0",
                                     21));
  put_le16(outside, frame[1] + 9, 1); // one pixel to the right: past the screen's edge
  unknown_record.insert(frame[1], 1, '\x99');
  control_size[frame[1] + 2] = 5;
  return {
      {"cut short in its first frame's data", good.substr(0, frame[1] - 4), false},
      {"cut short in its third frame's data", good.substr(0, good.size() - 5), true},
      {"a code not yet in the table in its second frame", undefined_code, true},
      {"a second image lying outside the screen", outside, true},
      {"an unknown record between frames", unknown_record, true},
      {"no trailer after its last image", good.substr(0, good.size() - 1), true},
      {"a graphic control block of the wrong size", control_size, true},
  };
}

} // namespace ke::test
