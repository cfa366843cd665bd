// Cape pictures: full textures kept, front-only pictures converted.
#include "support/peak_memory.hpp"
#include "wardrobe_fixture.hpp"

namespace ke::test {
namespace {

// Pixels are RGBA, four bytes each, row after row, so the offset is (y · width + x) · 4; for (6,
// 6) in a 384-wide texture that is (6 · 384 + 6) · 4 = 9240.
std::array<std::uint8_t, 4> pixel(const DecodedImage &image, std::size_t frame, int x, int y) {
  const auto &f = image.frames[frame];
  std::size_t i = (std::size_t(y) * image.width + x) * 4;
  return {f[i], f[i + 1], f[i + 2], f[i + 3]};
}

TEST(CapePictures, full_textures_are_kept_byte_for_byte_and_other_ratios_refused) {
  struct Case {
    int w, h;
    bool kept;
  };
  // Only 2:1 pictures from 64 × 32 up to 4096 × 2048 are kept; 4098 × 2049 is exactly 2:1 yet
  // refused, so there is also an upper size bound, while 100 × 100 and 60 × 40 fail on their
  // ratio.
  const Case cases[] = {{64, 32, true}, {4096, 2048, true}, {4098, 2049, false}, {100, 100, false}, {60, 40, false}};
  for (const Case &c : cases) {
    std::string bytes = png(c.w, c.h);
    auto stored = load_cape_image(bytes);
    EXPECT_EQ(stored.has_value(), c.kept) << c.w << "x" << c.h;
    // A kept texture must come back as the very same bytes, not re-encoded.
    if (stored) EXPECT_EQ(*stored, bytes);
  }
  // Empty or unreadable input yields no value rather than an error.
  EXPECT_FALSE(load_cape_image(""));
  EXPECT_FALSE(load_cape_image("not a picture"));
}

TEST(CapePictures, pictures_of_neither_kind_are_refused_before_they_are_decoded) {
  struct Case {
    std::string what, bytes;
  };
  // Decoding any of these to RGBA would need far more than the 16 MiB allowed below, for example
  // 4096 · 4096 · 4 bytes = 64 MiB, so staying under it shows the size was judged from the header
  // alone.
  const Case cases[] = {
      {"a real 4096 x 4096 PNG", picture_of(PictureFormat::Png, 4096, 4096)},
      {"a real 6000 x 4000 PNG", picture_of(PictureFormat::Png, 6000, 4000)},
      {"a GIF screen of 8192 x 8192", gif_of_tiny_frames(8192, 8192, 1)},
      {"a WebP declaring 8192 x 8192", picture_declaring(PictureFormat::Webp, 8192, 8192)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PeakMemory peak;
    EXPECT_FALSE(load_cape_image(c.bytes));
    // Peak growth is only checked where the measurement can be trusted to mean something.
    if (kPeakMemoryMeaningful) {
      EXPECT_LT(peak.growth(), 16u << 20);
    }
  }
}

TEST(CapePictures, front_pictures_become_textures_of_the_right_scale_and_regions) {
  struct Case {
    int w, h;
    int texture_w, texture_h;
  };
  // Every converted texture is 64·s by 32·s: s = 6 gives 384 × 192, s = 2 gives 128 × 64, s = 1
  // gives 64 × 32, and s = 64 gives 4096 × 2048, the largest size that is kept.
  const Case cases[] = {{50, 100, 384, 192}, {12, 24, 128, 64}, {5, 10, 64, 32}, {2000, 4000, 4096, 2048}};
  for (const Case &c : cases) {
    auto stored = load_cape_image(png(c.w, c.h));
    ASSERT_TRUE(stored) << c.w;
    auto image = decode_image(*stored);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, c.texture_w);
    EXPECT_EQ(image->height, c.texture_h);
  }
  // 50 × 100: s = 6; front at (6, 6), inside at (72, 6) darkened, sides at (0, 6)
  // and (66, 6), edges at (6, 0) and (66, 0), nothing elsewhere.
  auto image = decode_image(*load_cape_image(png(50, 100)));
  // The inside colour is about 60% of each front channel (200 to 120, 100 to 60, 51 to 30); none
  // is fully transparent, the fill outside all regions.
  const std::array<std::uint8_t, 4> front{200, 100, 51, 255}, inside{120, 60, 30, 255}, none{0, 0, 0, 0};
  // With s = 6 the front spans x 6 to 65 and y 6 to 101, that is 10·s by 16·s from (s, s), so
  // these two checks hit its opposite corners.
  EXPECT_EQ(pixel(*image, 0, 6, 6), front);
  EXPECT_EQ(pixel(*image, 0, 65, 101), front);
  // The inside spans x 72 to 131, 12·s to 22·s − 1, on the same rows as the front.
  EXPECT_EQ(pixel(*image, 0, 72, 6), inside);
  EXPECT_EQ(pixel(*image, 0, 131, 101), inside);
  EXPECT_EQ(pixel(*image, 0, 0, 6), front);
  EXPECT_EQ(pixel(*image, 0, 66, 6), front);
  EXPECT_EQ(pixel(*image, 0, 6, 0), front);
  EXPECT_EQ(pixel(*image, 0, 66, 5), front);
  // Pixels just past each region, at x 132 or y 102, and the corner (0, 0) stay empty.
  EXPECT_EQ(pixel(*image, 0, 0, 0), none);
  EXPECT_EQ(pixel(*image, 0, 132, 6), none);
  EXPECT_EQ(pixel(*image, 0, 6, 102), none);
}

TEST(CapePictures, an_animated_front_keeps_its_frames_delays_and_loop) {
  auto stored = load_cape_image(gif(5, 10, 4, 50));
  ASSERT_TRUE(stored);
  // The count of 16 makes find compare every byte of the literal, its terminating null included;
  // without it the match would stop at the first embedded null byte.
  EXPECT_NE(stored->find("NETSCAPE2.0\x03\x01\x00\x00", 0, 16), std::string::npos);
  auto frames = decode_gif(*stored);
  ASSERT_TRUE(frames);
  EXPECT_EQ(frames->width, 64);
  EXPECT_EQ(frames->height, 32);
  // A 5 × 10 front becomes 64 × 32 (s = 1), and each frame keeps its own 50 ms delay.
  EXPECT_EQ(frames->frame_ms, (std::vector<int>{50, 50, 50, 50}));
  EXPECT_NE(frames->frames[0], frames->frames[1]);

  // A stored delay of zero plays as 100 ms after conversion.
  auto zero_delay = decode_gif(*load_cape_image(gif(5, 10, 2, 0)));
  EXPECT_EQ(zero_delay->frame_ms, (std::vector<int>{100, 100}));
}

TEST(CapePictures, a_gif_whose_frames_do_not_decode_is_tested_by_its_first_frame) {
  // 70 frames of 2048 × 1024 exceed the memory limit together, one alone does not.
  const std::string texture = gif_of_tiny_frames(2048, 1024, 70);
  ASSERT_FALSE(decode_gif_frames(texture));
  // A 2:1 GIF whose frames do not all decode is still kept unchanged, judged by its first frame
  // alone.
  EXPECT_EQ(load_cape_image(texture), texture);
  // A front is converted frame by frame, so without its frames it is refused.
  EXPECT_FALSE(load_cape_image(gif_of_tiny_frames(1024, 2048, 70)));
}

TEST(CapePictures, a_damaged_front_gif_is_refused_and_a_damaged_texture_kept_by_its_first_frame) {
  ASSERT_TRUE(load_cape_image(three_frame_front_gif()));
  for (const DamagedGif &c : damaged_front_gifs()) {
    SCOPED_TRACE(c.what);
    // Each damaged variant must fail the full frame decode, which is what makes the loader refuse
    // it.
    EXPECT_FALSE(decode_gif_frames(c.bytes));
    EXPECT_FALSE(load_cape_image(c.bytes));
  }
  // A full texture needs no conversion: its first frame shows that it is one.
  const std::string texture = gif(64, 32, 2, 100), cut = texture.substr(0, texture.size() - 1);
  ASSERT_FALSE(decode_gif_frames(cut));
  EXPECT_EQ(load_cape_image(cut), cut);
}

TEST(CapePictures, a_gif_too_large_to_compose_is_refused_without_composing_it) {
  // The length is passed explicitly, as on the next lines, because a std::string built from a bare
  // char pointer would stop at the first embedded null byte.
  std::string gif("GIF89a", 6);
  gif += std::string("\xFF\xFF\xFF\xFF\x80\x00\x00", 7) + std::string(6, '\0');
  gif += std::string("\x2C\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0\x3B", 16);
  // Loading, frame decoding and the general wardrobe decoder all have to refuse this input.
  EXPECT_FALSE(load_cape_image(gif));
  EXPECT_FALSE(decode_gif_frames(gif));
  EXPECT_FALSE(decode_wardrobe_image("x", gif));
}

} // namespace
} // namespace ke::test
