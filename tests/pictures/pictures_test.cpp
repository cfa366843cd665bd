#include "pictures/pictures.hpp"

#include <gtest/gtest.h>

#include <webp/encode.h>

#include <limits>

#include "core/hash.hpp"
#include "support/peak_memory.hpp"
#include "support/test_pictures.hpp"

namespace ke::test {
namespace {

// A 1 × 1 red PNG and a 1 × 1 GIF.
const std::string kPng =
    *base64_decode("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==");
const std::string kGif = *base64_decode("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7");

// What decoding a picture of the budget's size may cost at most: its pixels
// (64 MiB) twice over (the decoder's work buffer and its result, then its result
// and the copy handed back) and a little more.
constexpr std::uint64_t kBudgetDecodeBytes = kMaxOutsidePicturePixels * 4 * 2 + (16u << 20);
// One 4096 x 4096 canvas and a little more: no second frame or copy of it.
constexpr std::uint64_t kOneCanvasBytes = (64u + 12u) << 20;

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
        // The user's own pictures keep only the 512 MiB bound.
        EXPECT_TRUE(decode_image(bytes, kOwnPicture));
      }
    }
  }
}

TEST(DecodeImage, AHugeDeclaredSizeIsRefusedBeforeItsPixelsAreAllocated) {
  struct Case {
    const char *what;
    PictureLimits limits;
    int w, h;
  };
  const Case cases[] = {
      // Within the 512 MiB of pixels that bound every picture, past the outside bounds.
      {"from outside", kOutsidePicture, 16383, 8191},
      // 549 MiB of pixels: past the one bound of the user's own pictures.
      {"the user's own", kOwnPicture, 12000, 12000},
  };
  for (const Case &c : cases) {
    for (PictureFormat format : kPictureFormats) {
      SCOPED_TRACE(format_name(format) + " " + c.what);
      const std::string bytes = picture_declaring(format, c.w, c.h);
      const std::string too_large = "picture too large: " + std::to_string(c.w) + "x" + std::to_string(c.h);
      PeakMemory peak;
      auto image = decode_image(bytes, c.limits);
      ASSERT_FALSE(image);
      EXPECT_EQ(image.error().to_string(), too_large);
      auto fitted = decode_image_to_fit(bytes, c.limits, 244, 244);
      ASSERT_FALSE(fitted);
      EXPECT_EQ(fitted.error().to_string(), too_large);
      if (kPeakMemoryMeaningful) {
        EXPECT_LT(peak.growth(), 16u << 20);
      }
    }
  }
}

TEST(DecodeImage, OutsidePicturesOverThePixelBudgetAreRefusedByTheirDeclaredSize) {
  // Pictures of one pixel declaring the size: all the decoder could spend is what
  // the header makes it allocate.
  struct Case {
    int w, h;
    bool refused;
  };
  const Case cases[] = {{8192, 8192, true}, {4097, 4096, true}, {4096, 4097, true}, {4096, 4096, false}};
  for (PictureFormat format : kPictureFormats) {
    for (const Case &c : cases) {
      SCOPED_TRACE(format_name(format) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
      const std::string bytes = picture_declaring(format, c.w, c.h);
      const std::string too_large = "picture too large: " + std::to_string(c.w) + "x" + std::to_string(c.h);
      PeakMemory peak;
      auto image = decode_image(bytes, kOutsidePicture);
      if (c.refused) {
        ASSERT_FALSE(image);
        EXPECT_EQ(image.error().to_string(), too_large);
      } else if (image) {
        EXPECT_EQ(image->width, c.w);
        EXPECT_EQ(image->height, c.h);
      } else {
        EXPECT_NE(image.error().to_string(), too_large);
      }
      if (kPeakMemoryMeaningful) {
        EXPECT_LT(peak.growth(), c.refused ? 16u << 20 : kBudgetDecodeBytes);
      }
    }
  }
}

TEST(DecodeImage, RealPicturesWithinTheBudgetDecode) {
  // A 4K gallery screenshot, and a picture with as many pixels as the budget allows.
  struct Case {
    PictureFormat format;
    int w, h;
  };
  const Case cases[] = {
      {PictureFormat::Png, 3840, 2160}, {PictureFormat::Jpeg, 3840, 2160}, {PictureFormat::Png, 4096, 4096}};
  for (const Case &c : cases) {
    SCOPED_TRACE(format_name(c.format) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
    const std::string bytes = picture_of(c.format, c.w, c.h);
    PeakMemory peak;
    auto image = decode_image(bytes, kOutsidePicture);
    ASSERT_TRUE(image) << image.error().to_string();
    EXPECT_EQ(image->width, c.w);
    EXPECT_EQ(image->height, c.h);
    ASSERT_EQ(image->frames.size(), 1u);
    EXPECT_EQ(image->frames[0][std::size_t(c.w) * c.h * 4 - 1], 255);
    if (kPeakMemoryMeaningful) {
      EXPECT_LT(peak.growth(), kBudgetDecodeBytes);
    }
  }
}

TEST(DecodeImage, AnAnimatedOutsidePictureOverTheBudgetGivesItsFirstFrame) {
  // Three frames of 4096 x 2048: each within the budget, together over it.
  const std::string gif = gif_of_tiny_frames(4096, 2048, 3);
  auto all = decode_image(gif);
  ASSERT_TRUE(all) << all.error().to_string();
  EXPECT_EQ(all->frames.size(), 3u);
  PeakMemory peak;
  auto outside = decode_image(gif, kOutsidePicture);
  ASSERT_TRUE(outside) << outside.error().to_string();
  ASSERT_EQ(outside->frames.size(), 1u);
  EXPECT_EQ(outside->frames[0], all->frames[0]);
  if (kPeakMemoryMeaningful) {
    EXPECT_LT(peak.growth(), kOneCanvasBytes);
  }
}

TEST(DecodeImageToFit, APictureDrawnSmallIsDecodedAtAboutTheSizeDrawnAndKnowsItsOwnSize) {
  // `longer` and `shorter` as the decode takes them: a covering avatar of 488
  // pixels, or a box of 700. The still test pictures are of one colour, which
  // every scaler keeps (a JPEG's within its rounding); the GIF's middle is clear.
  constexpr int kAny = std::numeric_limits<int>::max();
  constexpr std::array<int, 4> kColour{30, 60, 90, 255}, kClear{0, 0, 0, 0};
  struct Case {
    const char *what;
    std::string bytes;
    PictureLimits limits;
    int longer, shorter;
    int own_w, own_h, w, h;
    std::size_t frames;
    std::array<int, 4> middle;
    std::uint64_t most_memory = 0; // while decoding; 0: not measured
  };
  const Case cases[] = {
      // A phone photo whose whole pixels would take 183 MiB.
      {"48-megapixel JPEG", picture_of(PictureFormat::Jpeg, 8000, 6000), kOwnPicture, kAny, 488, 8000, 6000, 651, 488,
       1, kColour, 32u << 20},
      {"JPEG within the box", picture_of(PictureFormat::Jpeg, 200, 100), kOwnPicture, kAny, 488, 200, 100, 200, 100, 1,
       kColour},
      {"WebP", picture_of(PictureFormat::Webp, 2000, 1500), kOwnPicture, kAny, 488, 2000, 1500, 651, 488, 1, kColour},
      {"PNG past 8192 on a side", picture_of(PictureFormat::Png, 9000, 16), kOwnPicture, 700, 700, 9000, 16, 700, 1, 1,
       kColour},
      // 68 frames of 500 x 500: over the outside pixel budget, far within 512 MiB.
      {"animated GIF of the user's own", gif_of_tiny_frames(500, 500, 68), kOwnPicture, kAny, 244, 500, 500, 244, 244,
       68, kClear},
      {"the same GIF from outside", gif_of_tiny_frames(500, 500, 68), kOutsidePicture, kAny, 244, 500, 500, 244, 244, 1,
       kClear},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PeakMemory peak;
    auto fitted = decode_image_to_fit(c.bytes, c.limits, c.longer, c.shorter);
    ASSERT_TRUE(fitted) << fitted.error().to_string();
    if (kPeakMemoryMeaningful && c.most_memory) {
      EXPECT_LT(peak.growth(), c.most_memory);
    }
    EXPECT_EQ(fitted->own.width, c.own_w);
    EXPECT_EQ(fitted->own.height, c.own_h);
    const DecodedImage &image = fitted->image;
    EXPECT_EQ(image.width, c.w);
    EXPECT_EQ(image.height, c.h);
    ASSERT_EQ(image.frames.size(), c.frames);
    EXPECT_EQ(image.frame_ms.size(), c.frames);
    for (const Pixels &frame : image.frames) ASSERT_EQ(frame.size(), std::size_t(c.w) * c.h * 4);
    const std::size_t at = (std::size_t(c.h / 2) * c.w + c.w / 2) * 4;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(image.frames[0][at + i], c.middle[i], 3) << "channel " << i;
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

TEST(DecodeImage, AGifsFirstFrameIsDecodedOnceAndTheDamageBehindItIsNotRead) {
  // A 4096 x 4096 screen holding one pixel, and an image whose first code (7 of
  // 3 bits) is not in its table: behind the pixel, then in front of it.
  const std::string damaged("\x2C\0\0\0\0\x10\0\x10\0\x02\x02\x02\xFF\xFF\0", 15);
  std::string damage_behind = gif_of_tiny_frames(4096, 4096, 1), damage_in_front = damage_behind;
  damage_behind.insert(damage_behind.size() - 1, damaged);
  damage_in_front.insert(19, damaged); // after the header and its two colours
  struct Case {
    std::string what;
    PictureLimits limits;
    bool first_frame_only;
  };
  const Case cases[] = {
      {"first frame only", {.first_frame_only = true}, true},
      {"two frames over the budget", kOutsidePicture, true},
      {"every frame", {}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PeakMemory peak;
    auto image = decode_image(damage_behind, c.limits);
    ASSERT_EQ(bool(image), c.first_frame_only);
    if (image) {
      ASSERT_EQ(image->frames.size(), 1u);
      EXPECT_EQ(std::vector<std::uint8_t>(image->frames[0].begin(), image->frames[0].begin() + 8),
                (std::vector<std::uint8_t>{200, 100, 51, 255, 0, 0, 0, 0}));
      if (kPeakMemoryMeaningful) {
        EXPECT_LT(peak.growth(), kOneCanvasBytes);
      }
    }
    EXPECT_FALSE(decode_image(damage_in_front, c.limits));
  }
}

TEST(DecodeGif, ADamagedGifGivesNoFramesAndItsFirstAloneWhenTheDamageLiesBehindIt) {
  const std::string good = three_frame_front_gif();
  ASSERT_EQ(decode_gif(good)->frames.size(), 3u);
  const Pixels first = decode_first_frame(good)->frames[0];
  for (const DamagedGif &c : damaged_front_gifs()) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(decode_gif(c.bytes));
    EXPECT_FALSE(decode_image(c.bytes));
    auto alone = decode_first_frame(c.bytes);
    EXPECT_EQ(bool(alone), c.first_frame_reads);
    if (alone && c.first_frame_reads) {
      ASSERT_EQ(alone->frames.size(), 1u);
      EXPECT_EQ(alone->frames[0], first);
    }
  }
}

TEST(DecodeGif, FramesAreComposedAsTheirDisposalMethodsSay) {
  // Three frames of 2 x 1: red red, then (clear) blue, then green (clear). The first
  // two frames' disposals decide what shows through the clear pixels.
  const std::array<std::uint8_t, 4> red{255, 0, 0, 255}, blue{0, 0, 255, 255}, green{0, 255, 0, 255}, clear{0, 0, 0, 0};
  auto two = [](std::array<std::uint8_t, 4> a, std::array<std::uint8_t, 4> b) {
    Rgba p{2, 1, {}};
    p.pixels.insert(p.pixels.end(), a.begin(), a.end());
    p.pixels.insert(p.pixels.end(), b.begin(), b.end());
    return p;
  };
  const Rgba frames[] = {two(red, red), two(clear, blue), two(green, clear)};
  struct Case {
    int first, second; // disposal methods: 1 keep, 2 clear, 3 restore what was before
    Pixels second_shown, third_shown;
  };
  auto cat = [](std::array<std::uint8_t, 4> a, std::array<std::uint8_t, 4> b) {
    Pixels p(a.begin(), a.end());
    p.insert(p.end(), b.begin(), b.end());
    return p;
  };
  const Case cases[] = {
      {1, 1, cat(red, blue), cat(green, blue)},    {2, 1, cat(clear, blue), cat(green, blue)},
      {1, 2, cat(red, blue), cat(green, clear)},   {1, 3, cat(red, blue), cat(green, red)},
      {3, 3, cat(clear, blue), cat(green, clear)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
    std::string gif = encode_gif({{&frames[0], 10}, {&frames[1], 10}, {&frames[2], 10}}).value();
    // The graphic control blocks, in frame order: the disposal is in bits 2 to 4.
    std::size_t at = 0;
    for (int disposal : {c.first, c.second}) {
      at = gif.find("\x21\xF9\x04", at) + 3;
      gif[at] = char((gif[at] & ~0x1C) | disposal << 2);
    }
    auto image = decode_gif(gif);
    ASSERT_TRUE(image) << image.error().to_string();
    ASSERT_EQ(image->frames.size(), 3u);
    EXPECT_EQ(image->frames[0], cat(red, red));
    EXPECT_EQ(image->frames[1], c.second_shown);
    EXPECT_EQ(image->frames[2], c.third_shown);
  }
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

TEST(DecodeGif, NoisyImagesThatFillTheCodeTableReadWhole) {
  // 250 colours scattered over 256 x 256 pixels: the 12-bit code table fills and
  // starts again many times, with codes used as soon as they are made.
  Rgba noise{256, 256, {}};
  std::uint32_t state = 1;
  for (int i = 0; i < 256 * 256; ++i) {
    state = state * 1103515245u + 12345u;
    const std::uint8_t colour = std::uint8_t((state >> 16) % 250);
    noise.pixels.insert(noise.pixels.end(), {colour, std::uint8_t(255 - colour), std::uint8_t(colour / 2), 255});
  }
  const Rgba plain = filled(256, 256, {9, 9, 9, 255});
  auto frames = decode_gif(encode_gif({{&noise, 10}, {&plain, 10}, {&noise, 10}}).value());
  ASSERT_TRUE(frames) << frames.error().to_string();
  ASSERT_EQ(frames->frames.size(), 3u);
  EXPECT_EQ(frames->frames[0], noise.pixels);
  EXPECT_EQ(frames->frames[2], noise.pixels);
}

TEST(DecodeGif, AnUncompressedImageWhoseTableStaysFullReadsWhole) {
  // 100 x 100 pixels each written as its own 8-bit literal: the code width grows
  // with the table to 12 bits, and the full table is kept (no clear) to the end.
  const int w = 100, h = 100;
  auto index = [](int x, int y) { return (x * 7 + y * 13) % 256; };
  std::string gif("GIF89a\x64\0\x64\0\x87\0\0", 13);
  for (int i = 0; i < 256; ++i) gif += {char(i), char(255 - i), char(i / 2)};
  gif += std::string("\x2C\0\0\0\0\x64\0\x64\0\0\x08", 11);
  std::string data;
  std::uint32_t bits = 0;
  int bit_count = 0, width = 9, next = 258;
  auto put = [&](int code) {
    bits |= std::uint32_t(code) << bit_count;
    for (bit_count += width; bit_count >= 8; bit_count -= 8, bits >>= 8) data += char(bits);
  };
  put(256);
  for (int i = 0; i < w * h; ++i) {
    put(index(i % w, i / w));
    if (i > 0 && next < 4096) ++next;
    if (next >= 1 << width && width < 12) ++width;
  }
  put(257);
  if (bit_count > 0) data += char(bits);
  for (std::size_t at = 0; at < data.size(); at += 255) {
    const std::string block = data.substr(at, 255);
    gif += char(block.size()) + block;
  }
  gif += std::string("\0\x3B", 2);
  auto frames = decode_gif(gif);
  ASSERT_TRUE(frames) << frames.error().to_string();
  ASSERT_EQ(frames->frames.size(), 1u);
  Pixels expected;
  for (int i = 0; i < w * h; ++i) {
    const int c = index(i % w, i / w);
    expected.insert(expected.end(), {std::uint8_t(c), std::uint8_t(255 - c), std::uint8_t(c / 2), 255});
  }
  EXPECT_EQ(frames->frames[0], expected);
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
