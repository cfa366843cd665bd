#include "pictures/pictures.hpp"

#include <gtest/gtest.h>

#include <webp/encode.h>

#include "core/hash.hpp"
#include "support/peak_memory.hpp"
#include "support/test_pictures.hpp"

namespace ke::test {
namespace {

// A 1 × 1 red PNG and a 1 × 1 GIF.
const std::string kPng =
    *base64_decode("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==");
const std::string kGif = *base64_decode("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7");

Rgba filled(int w, int h, std::array<std::uint8_t, 4> px) {
  Rgba out{w, h, {}};
  for (int i = 0; i < w * h; ++i) out.pixels.insert(out.pixels.end(), px.begin(), px.end());
  return out;
}

TEST(DecodeImage, ReadsPicturesByTheirContent) {
  std::uint8_t rgba[4 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255};
  std::uint8_t *webp = nullptr;
  std::size_t webp_size = WebPEncodeLosslessRGBA(rgba, 2, 2, 8, &webp);
  ASSERT_GT(webp_size, 0u);
  std::string webp_bytes(reinterpret_cast<char *>(webp), webp_size);
  WebPFree(webp);

  struct Case {
    std::string bytes;
    int width, height;
  };
  const Case cases[] = {{kPng, 1, 1}, {kGif, 1, 1}, {webp_bytes, 2, 2}};
  for (const Case &c : cases) {
    auto image = decode_image(c.bytes);
    ASSERT_TRUE(image) << image.error().to_string();
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    ASSERT_FALSE(image->frames.empty());
    EXPECT_EQ(image->frames[0].size(), std::size_t(c.width * c.height * 4));
  }
  EXPECT_EQ(decode_image(kPng)->frames[0][0], 255);
}

TEST(DecodeImage, RefusesTextAndTruncatedPictures) {
  for (const std::string &bytes :
       {std::string("just some text, named .png"), kPng.substr(0, 40), std::string("BMxx"), std::string()})
    EXPECT_FALSE(decode_image(bytes));
}

TEST(DecodeImage, OutsidePicturesAtTheSideLimitDecodeAndOnePastItAreRefused) {
  struct Case {
    int w, h;
    bool decodes;
  };
  const Case cases[] = {{8192, 1, true}, {1, 8192, true}, {8193, 1, false}, {1, 8193, false}};
  for (PictureFormat format : kPictureFormats) {
    for (const Case &c : cases) {
      SCOPED_TRACE(format_name(format) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
      const std::string bytes = picture_of(format, c.w, c.h);
      auto image = decode_image(bytes, kOutsidePicture);
      if (c.decodes) {
        ASSERT_TRUE(image) << image.error().to_string();
        EXPECT_EQ(image->width, c.w);
        EXPECT_EQ(image->height, c.h);
      } else {
        ASSERT_FALSE(image);
        EXPECT_EQ(image.error().to_string(), "picture too large: " + std::to_string(c.w) + "x" + std::to_string(c.h));
        // Pictures of the wardrobe keep only the 512 MiB bound.
        EXPECT_TRUE(decode_image(bytes));
      }
    }
  }
}

TEST(DecodeImage, AHugeDeclaredSizeIsRefusedBeforeItsPixelsAreAllocated) {
  // 16383 x 8191 is within 512 MiB of pixels: the bound every picture has.
  for (PictureFormat format : kPictureFormats) {
    SCOPED_TRACE(format_name(format));
    const std::string bytes = picture_declaring(format, 16383, 8191);
    PeakMemory peak;
    auto image = decode_image(bytes, kOutsidePicture);
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().to_string(), "picture too large: 16383x8191");
    if (kPeakMemoryMeaningful) {
      EXPECT_LT(peak.growth(), 16u << 20);
    }
  }
}

TEST(DecodeImage, TheFirstFrameAloneWhenAsked) {
  const Rgba red = filled(4, 2, {255, 0, 0, 255}), blue = filled(4, 2, {0, 0, 255, 255});
  const std::string gif = encode_gif({{&red, 50}, {&blue, 50}}).value();
  EXPECT_EQ(decode_image(gif)->frames.size(), 2u);
  auto first = decode_image(gif, {.max_side = 8, .first_frame_only = true});
  ASSERT_TRUE(first) << first.error().to_string();
  ASSERT_EQ(first->frames.size(), 1u);
  EXPECT_EQ(first->frames[0], red.pixels);
}

TEST(EncodeGif, LoopsForeverAndKeepsFramesDelaysAndTransparency) {
  Rgba red = filled(6, 3, {255, 0, 0, 255});
  Rgba blue = filled(6, 3, {0, 0, 255, 255});
  blue.pixels[3] = 0; // the first pixel transparent
  auto gif = encode_gif({{&red, 50}, {&blue, 120}});
  ASSERT_TRUE(gif) << gif.error().to_string();
  EXPECT_NE(gif->find("NETSCAPE2.0\x03\x01\x00\x00", 0, 16), std::string::npos);
  auto frames = decode_gif(*gif);
  ASSERT_TRUE(frames) << frames.error().to_string();
  ASSERT_EQ(frames->frames.size(), 2u);
  EXPECT_EQ(frames->frame_ms, (std::vector<int>{50, 120}));
  EXPECT_EQ(frames->frames[0][0], 255);
  EXPECT_EQ(frames->frames[1][3], 0); // transparent: nothing of the red frame shows
  EXPECT_EQ(frames->frames[1][6], 255);
  EXPECT_EQ(frames->frames[1][7], 255);
}

TEST(DecodeGif, RefusesFramesBeyondTheMemoryLimitBeforeComposingThem) {
  // A 65535 × 65535 logical screen with one 1 × 1 image: 16 GiB once composed.
  std::string gif("GIF89a", 6);
  gif += std::string("\xFF\xFF\xFF\xFF\x80\x00\x00", 7) + std::string(6, '\0');
  gif += std::string("\x2C\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0\x3B", 16);
  auto refused = decode_gif(gif);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(), "the GIF's frames exceed 512 MiB");
  EXPECT_FALSE(decode_image(gif));
}

TEST(EncodePng, RoundTripsThePixels) {
  Rgba picture = filled(3, 2, {10, 20, 30, 40});
  auto png = encode_png(picture);
  ASSERT_TRUE(png);
  auto back = decode_image(*png);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->frames[0], picture.pixels);
}

TEST(Resize, NearestRepeatsPixelsAndCatmullRomKeepsFlatAreas) {
  Rgba two{2, 1, {1, 2, 3, 255, 9, 8, 7, 255}};
  Rgba wide = resize_nearest(two, 4, 2);
  EXPECT_EQ(wide.pixels[0], 1);
  EXPECT_EQ(wide.pixels[4], 1);
  EXPECT_EQ(wide.pixels[8], 9);
  EXPECT_EQ(wide.pixels[16 + 12], 9);
  Rgba flat = resize_catmull_rom(filled(40, 80, {200, 100, 50, 255}), 10, 20);
  EXPECT_EQ(flat.width, 10);
  EXPECT_EQ(flat.pixels[0], 200);
  EXPECT_EQ(flat.pixels.back(), 255);
}

} // namespace
} // namespace ke::test
