/*
 * Tests decoding single frames from AVI clips: PNG and JPEG frames, empty frames drawn black, size
 * limits and broken data. It also covers layer removal, where a companion layer file lets masked
 * layers be replaced by recorded scene pixels and visible pieces redrawn over them in z order, for
 * file versions 4 and 5. probe_clip writes a 16 × 8 clip of identical frames with an optional
 * layer file, and decode opens it and decodes one frame under a hide mask. Colour offset
 * estimation and thumbnail downscaling are tested at the end.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "clips/frame.hpp"
#include "clips/layer_file.hpp"
#include "support/temp_dir.hpp"

namespace ke::test {
namespace {

namespace fs = std::filesystem;
using Rgb = std::array<int, 3>;

constexpr std::uint32_t kW = 16, kH = 8;

// A clip of `frames` copies of one PNG picture, with the layer file when given.
fs::path probe_clip(const TempDir &dir, const std::vector<std::uint8_t> &rgba, int frames,
                    const std::optional<LayerFile> &layers) {
  using namespace avi;
  std::string movie;
  for (int i = 0; i < frames; ++i) movie += chunk("00dc", png(kW, kH, rgba));
  fs::path path = dir.path() / "probe.avi";
  write_text(path, clip(kW, kH, 20, video_stream(20), movie));
  // The layer file goes where layer_file_path says, which is where open_clip looks for it.
  if (layers) write_text(clips::layer_file_path(path), layers->build());
  return path;
}

std::vector<std::uint8_t> solid(Rgb c) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t i = 0; i < kW * kH; ++i)
    out.insert(out.end(), {std::uint8_t(c[0]), std::uint8_t(c[1]), std::uint8_t(c[2]), 255});
  return out;
}

Rgb at(const clips::ClipImage &img, std::uint32_t x, std::uint32_t y) {
  // Pixels are row-major RGBA, so (x, y) starts at (y × width + x) × 4.
  const std::uint8_t *p = img.rgba.data() + (std::size_t(y) * img.width + x) * 4;
  return {p[0], p[1], p[2]};
}

void expect_near(Rgb actual, Rgb expected, int tolerance) {
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(actual[c], expected[c], tolerance) << "channel " << c;
}

clips::ClipImage decode(const fs::path &path, std::uint64_t mask, std::uint64_t index = 0) {
  auto clip = clips::open_clip(path);
  EXPECT_TRUE(clip) << clip.error().to_string();
  auto img = clips::decode_clip_frame(*clip, index, mask);
  EXPECT_TRUE(img) << img.error().to_string();
  return *img;
}

const Rgb kScene{10, 20, 200};

// Hidden layer 0 covers columns 0..11; visible layer 1 (z 1, half green) covers
// 10..17, past the right edge; visible layer 2 (z 2, white) the corner 10..11 × 0..1.
LayerFile v5_file(std::uint16_t hidden_layer = 0) {
  LayerFile f;
  f.layers = {{"a", "A"}, {"b", "B"}, {"c", "C"}};
  TestPiece hidden{hidden_layer, 0, 0, 12, 8, 0, fill(12, 8, 255, 0, 0, 255), rgb(12, 8, 10, 20, 200)};
  TestPiece green{1, 10, 0, 8, 8, 1, fill(8, 8, 0, 128, 0, 128), rgb(8, 8, 10, 20, 200)};
  TestPiece white{2, 10, 0, 2, 2, 2, fill(2, 2, 255, 255, 255, 255), rgb(2, 2, 10, 20, 200)};
  // Pieces are listed out of z order, so the white z 2 piece only ends up on top if drawing sorts
  // by z.
  f.frames = {{hidden, white, green}};
  return f;
}

// Premultiplied over with rounding and a cap at 255: over(20, 128, 128) = (20 × 127 + 127) / 255 +
// 128 = 10 + 128 = 138.
int over(int frame, int piece, int alpha) { return std::min(255, (frame * (255 - alpha) + 127) / 255 + piece); }

TEST(FrameDecoding, v5_pastes_the_scene_and_redraws_visible_layers_in_z_order) {
  TempDir dir;
  // Mask bit 0 hides layer 0, so (1, 1) becomes the scene. Column 15 lies outside the hidden piece
  // yet also shows green over the scene, because the green piece carries its own scene pixels.
  auto img = decode(probe_clip(dir, solid({255, 0, 0}), 1, v5_file()), 0b1);
  EXPECT_EQ(at(img, 1, 1), kScene);
  EXPECT_EQ(at(img, 11, 5), (Rgb{over(10, 0, 128), over(20, 128, 128), over(200, 0, 128)}));
  EXPECT_EQ(at(img, 15, 7), (Rgb{over(10, 0, 128), over(20, 128, 128), over(200, 0, 128)}));
  EXPECT_EQ(at(img, 10, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(img.rgba[3], 255);
}

TEST(FrameDecoding, no_removal_without_a_hidden_piece) {
  struct Case {
    std::uint64_t mask;
    std::uint16_t hidden_layer;
  };
  // Mask 0 hides nothing, and bit 5 names a layer with no piece. Layer 70 is beyond a 64-bit mask
  // even with all bits set, so in each case the red frame stays as recorded, even under the
  // visible pieces.
  for (Case c : {Case{0, 0}, Case{1u << 5, 0}, Case{~0ull, 70}}) {
    TempDir dir;
    LayerFile f = v5_file(c.hidden_layer);
    if (c.hidden_layer == 70) {
      f.frames[0].resize(1); // only the layer 70 piece
    }
    auto img = decode(probe_clip(dir, solid({255, 0, 0}), 1, f), c.mask);
    EXPECT_EQ(at(img, 1, 1), (Rgb{255, 0, 0})) << c.mask;
    EXPECT_EQ(at(img, 11, 5), (Rgb{255, 0, 0})) << c.mask;
  }
}

TEST(FrameDecoding, v5_failed_scene_inflate_means_no_removal) {
  TempDir dir;
  LayerFile f = v5_file();
  // The five-byte scene inflates to far less than 12 × 8 × 3 bytes, and that failure cancels
  // removal for the whole frame.
  f.frames[0][0].scene = "short";
  auto img = decode(probe_clip(dir, solid({255, 0, 0}), 1, f), 0b1);
  EXPECT_EQ(at(img, 1, 1), (Rgb{255, 0, 0}));
}

std::string jpeg_of(std::uint16_t w, std::uint16_t h, Rgb c) {
  clips::ClipImage img{w, h, {}};
  for (int i = 0; i < w * h; ++i)
    img.rgba.insert(img.rgba.end(), {std::uint8_t(c[0]), std::uint8_t(c[1]), std::uint8_t(c[2]), 255});
  return *clips::encode_jpeg(img, 100);
}

// The recorded frame: the scene with one premultiplied piece drawn over columns 0..9.
std::vector<std::uint8_t> blended(Rgb scene, Rgb piece, int alpha) {
  auto out = solid(scene);
  for (std::uint32_t y = 0; y < kH; ++y)
    for (std::uint32_t x = 0; x < 10; ++x)
      for (int c = 0; c < 3; ++c) {
        auto &v = out[(y * kW + x) * 4 + c];
        // Recorded value = scene × (1 - alpha / 255) + premultiplied piece, rounded as an 8-bit
        // pixel would be.
        v = std::uint8_t(std::lround(v * (1 - alpha / 255.0) + piece[c]));
      }
  return out;
}

TEST(FrameDecoding, v4_replaces_under_a_half_transparent_piece_by_the_scene) {
  TempDir dir;
  LayerFile f;
  f.version = 4;
  f.layers = {{"a", "A"}};
  Rgb drawn{128, 0, 0};
  // Version 4 stores the scene as uncompressed JPEG bytes, and here it differs from kScene, so the
  // result shows where the replacement came from.
  f.frames = {{TestPiece{0, 0, 0, 10, 8, 0, fill(10, 8, 128, 0, 0, 128), jpeg_of(10, 8, {60, 70, 80})}}};
  auto img = decode(probe_clip(dir, blended(kScene, drawn, 128), 1, f), 0b1);
  expect_near(at(img, 3, 3), {60, 70, 80}, 3);
  // Outside the piece the frame is left alone.
  EXPECT_EQ(at(img, 12, 3), kScene);
}

TEST(FrameDecoding, v4_keeps_the_unblended_colour_under_a_faint_piece_when_the_scene_differs) {
  TempDir dir;
  LayerFile f;
  f.version = 4;
  f.layers = {{"a", "A"}};
  // Here the frame is unblended instead of taking the JPEG scene: 10 × 204 / 255 + 51 = 59, and
  // (59 - 51) / 0.8 = 10 recovers kScene.
  f.frames = {{TestPiece{0, 0, 0, 10, 8, 0, fill(10, 8, 51, 51, 51, 51), jpeg_of(10, 8, {200, 20, 200})}}};
  auto img = decode(probe_clip(dir, blended(kScene, {51, 51, 51}, 51), 1, f), 0b1);
  expect_near(at(img, 3, 3), kScene, 2);
}

TEST(FrameDecoding, v4_fills_opaque_pixels_up_to_six_away_from_translucent_ones) {
  TempDir dir;
  LayerFile f;
  f.version = 4;
  f.layers = {{"a", "A"}};
  auto pixels = fill(10, 8, 200, 200, 200, 255);
  for (int y = 0; y < 8; ++y) {
    auto *p = &pixels[std::size_t(y * 10) * 4];
    p[0] = p[1] = p[2] = 64, p[3] = 128; // column 0 half transparent
  }
  // The scene is not a decodable JPEG, so only the translucent column can be unblended from the
  // frame itself.
  f.frames = {{TestPiece{0, 0, 0, 10, 8, 0, pixels, "not a jpeg"}}};
  auto frame = solid({200, 200, 200});
  for (int y = 0; y < 8; ++y) {
    auto *p = &frame[std::size_t(y * kW) * 4];
    // 10 × 127 / 255 + 64 rounds to 69, kScene's red under the half-transparent piece.
    p[0] = std::uint8_t(std::lround(10 * (127.0 / 255) + 64)),
    p[1] = std::uint8_t(std::lround(20 * (127.0 / 255) + 64)),
    p[2] = std::uint8_t(std::lround(200 * (127.0 / 255) + 64));
  }
  auto img = decode(probe_clip(dir, frame, 1, f), 0b1);
  expect_near(at(img, 0, 3), kScene, 3);
  // Opaque columns 1..6 lie within six pixels of column 0 and take its recovered colour, while
  // columns 7 and beyond keep the recorded 200.
  expect_near(at(img, 6, 3), kScene, 3);
  EXPECT_EQ(at(img, 7, 3), (Rgb{200, 200, 200}));
  EXPECT_EQ(at(img, 9, 3), (Rgb{200, 200, 200}));
}

TEST(FrameDecoding, colour_offsets_need_twenty_samples_and_take_the_upper_middle) {
  std::vector<clips::ChannelSamples> samples(2);
  // Nineteen samples are one short of the minimum, so layer 0 channel 0 gets offset 0.
  for (int i = 0; i < 19; ++i) samples[0][0].push_back(float(i));
  // Values 20..0 sorted give index 10 of 21, which is 10; 0..19 gives the upper middle, index 10,
  // also 10; the empty channel 2 gets 0.
  for (int i = 20; i >= 0; --i) samples[1][0].push_back(float(i));
  for (int i = 0; i < 20; ++i) samples[1][1].push_back(float(i));
  auto offsets = clips::layer_color_offsets(samples);
  EXPECT_EQ(offsets[0][0], 0.0f);
  EXPECT_EQ(offsets[1][0], 10.0f);
  EXPECT_EQ(offsets[1][1], 10.0f);
  EXPECT_EQ(offsets[1][2], 0.0f);
}

TEST(FrameDecoding, png_and_jpeg_frames_and_an_index_past_the_end) {
  using namespace avi;
  TempDir dir;
  const auto red_pixels = solid({250, 0, 0});
  clips::ClipImage red{kW, kH, clips::Pixels(red_pixels.begin(), red_pixels.end())};
  std::string movie = chunk("00dc", *clips::encode_jpeg(red, 95));
  // Frame 0 is a JPEG; frames 1..4 are PNGs with blue 0, 50, 100, 150.
  for (int i = 0; i < 4; ++i) movie += chunk("00dc", solid_png(kW, kH, 0, 0, std::uint8_t(i * 50)));
  fs::path path = dir.path() / "mixed.avi";
  write_text(path, clip(kW, kH, 20, video_stream(20), movie));
  expect_near(at(decode(path, 0, 0), 0, 0), {250, 0, 0}, 4);
  EXPECT_EQ(at(decode(path, 0, 2), 0, 0), (Rgb{0, 0, 50}));
  // Index 10 is past the end and returns the last frame, blue 150.
  EXPECT_EQ(at(decode(path, 0, 10), 0, 0), (Rgb{0, 0, 150}));
}

TEST(FrameDecoding, empty_first_frames_are_black_within_the_decode_limit) {
  using namespace avi;
  struct Case {
    std::uint32_t w, h;
    bool decodes;
  };
  // An empty first chunk decodes as black at the header's size, but only within the decode limit:
  // both 16384 × 16384 and the 32-bit maximum are refused.
  for (Case c : {Case{4, 2, true}, Case{0xFFFFFFFF, 0xFFFFFFFF, false}, Case{16384, 16384, false}}) {
    TempDir dir;
    fs::path path = dir.path() / "black.avi";
    write_text(path, clip(c.w, c.h, 20, video_stream(20), chunk("00dc", "") + chunk("00dc", solid_png(4, 2, 1, 2, 3))));
    auto clip = clips::open_clip(path);
    ASSERT_TRUE(clip);
    auto img = clips::decode_clip_frame(*clip, 0, 0);
    ASSERT_EQ(bool(img), c.decodes) << c.w;
    if (!c.decodes) continue;
    EXPECT_EQ(img->width, 4u);
    EXPECT_EQ(img->rgba, (clips::Pixels{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255,
                                                    0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}));
  }
}

TEST(FrameDecoding, a_broken_frame_is_an_error) {
  using namespace avi;
  TempDir dir;
  fs::path path = dir.path() / "broken.avi";
  write_text(path, clip(4, 2, 20, video_stream(20), chunk("00dc", "garbage")));
  auto clip = clips::open_clip(path);
  ASSERT_TRUE(clip);
  EXPECT_FALSE(clips::decode_clip_frame(*clip, 0, 0));
}

TEST(FrameDecoding, an_oversized_piece_counts_as_a_failed_inflate) {
  TempDir dir;
  LayerFile f = v5_file();
  // The piece stores only 12 × 8 pixels, so a declared 65535 × 65535 size cannot inflate to match,
  // and removal is dropped just as for a bad stream.
  f.frames[0][0].w = 65535; // 65535 × 8 × 4 fits; make it too large below
  f.frames[0][0].h = 65535;
  auto img = decode(probe_clip(dir, solid({255, 0, 0}), 1, f), 0b1);
  EXPECT_EQ(at(img, 1, 1), (Rgb{255, 0, 0}));
}

TEST(Thumbnails, downscale_by_nearest_neighbour) {
  struct Case {
    std::uint32_t w, h, out_w, out_h;
  };
  for (Case c :
       {Case{1920, 1080, 240, 135}, Case{200, 50, 200, 50}, Case{2000, 100, 240, 12}, Case{10000, 20, 240, 0}}) {
    clips::ClipImage img{c.w, c.h, clips::Pixels(std::size_t(c.w) * c.h * 4, 7)};
    auto small = clips::downscale_to_width(img, 240);
    EXPECT_EQ(small.width, c.out_w);
    EXPECT_EQ(small.height, c.out_h);
    EXPECT_EQ(small.rgba.size(), std::size_t(c.out_w) * c.out_h * 4);
  }
}

} // namespace
} // namespace ke::test
