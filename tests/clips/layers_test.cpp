/*
 * Tests reading the companion layer file that sits beside a clip. A parameterised suite feeds
 * damaged variants built from one good file and requires the clip to still open, only without
 * layers. Other tests read versions 4 and 5 with their labels, cap the panel labels at 64, and
 * check that read_inflate_at and read_u16_string never read past their bounds.
 */
#include <gtest/gtest.h>

#include <functional>

#include "clips/clip.hpp"
#include "clips/layer_file.hpp"
#include "support/temp_dir.hpp"

namespace ke::test {
namespace {

namespace fs = std::filesystem;

fs::path two_frame_clip(const TempDir &dir) {
  using namespace avi;
  fs::path path = dir.path() / "clip_2025-03-14_18-05-09.avi";
  // Frame contents are never decoded here; the layer file only has to agree with the frame count
  // of 2.
  write_text(path, clip(8, 8, 20, video_stream(20), chunk("00dc", "a") + chunk("00dc", "b")));
  return path;
}

LayerFile good_file() {
  LayerFile f;
  f.layers = {{"hotbar", "Hotbar"}, {"chat", "Chat"}};
  // Frame 0 has no pieces and frame 1 one 1 × 1 piece on layer 1.
  f.frames = {{}, {TestPiece{1, 0, 0, 1, 1, 0, fill(1, 1, 9, 9, 9, 255), rgb(1, 1, 1, 2, 3)}}};
  return f;
}

struct RejectCase {
  std::string name;
  std::function<std::string()> bytes;
};

class LayerRejects : public ::testing::TestWithParam<RejectCase> {};

TEST_P(LayerRejects, leave_the_clip_without_layers) {
  TempDir dir;
  fs::path clip = two_frame_clip(dir);
  write_text(clips::layer_file_path(clip), GetParam().bytes());
  // Rejection must not fail the clip itself: it opens, with no layers and no labels.
  auto opened = clips::open_clip(clip);
  ASSERT_TRUE(opened) << opened.error().to_string();
  EXPECT_FALSE(opened->layers);
  EXPECT_TRUE(clips::layer_labels(*opened).empty());
}

LayerFile with(std::function<void(LayerFile &)> change) {
  LayerFile f = good_file();
  change(f);
  return f;
}

// Each case breaks one rule: fewer than 40 bytes, wrong magic at either end, a version other than
// 4 or 5, a frame count differing from the clip's 2, layer entries running past the first 8,192
// bytes, or a frame table running past the end.
INSTANTIATE_TEST_SUITE_P(
    Clips, LayerRejects,
    ::testing::Values(
        RejectCase{"shorter_than_40", [] { return good_file().build().substr(0, 39); }},
        RejectCase{"header_magic", [] { return with([](auto &f) { f.header_magic = "TMCX"; }).build(); }},
        RejectCase{"trailer_magic", [] { return with([](auto &f) { f.trailer_magic = "TMCX"; }).build(); }},
        RejectCase{"version_3", [] { return with([](auto &f) { f.version = 3; }).build(); }},
        RejectCase{"version_6", [] { return with([](auto &f) { f.version = 6; }).build(); }},
        RejectCase{"one_frame_less", [] { return with([](auto &f) { f.frame_count = 1; }).build(); }},
        RejectCase{"one_frame_more", [] { return with([](auto &f) { f.frame_count = 3; }).build(); }},
        RejectCase{"entries_past_8192",
                   [] {
                     return with([](auto &f) { f.layers.push_back({std::string(8200, 'x'), "Big"}); }).build();
                   }},
        RejectCase{"short_table", [] { return with([](auto &f) { f.cut_table = true; }).build(); }}),
    [](const auto &info) { return info.param.name; });

TEST(ClipLayers, versions_4_and_5_are_read_with_their_labels) {
  for (std::uint32_t version : {4u, 5u}) {
    TempDir dir;
    fs::path clip = two_frame_clip(dir);
    LayerFile f = good_file();
    f.version = version;
    // The 0xFF byte is not valid UTF-8, so the label must come back with U+FFFD (EF BF BD) in its
    // place.
    f.layers[1].second = "Ch\xFF"
                         "at";
    f.header_pad = 65536 - 24 - 30; // the recorder's header area; only 8,192 bytes are read
    write_text(clips::layer_file_path(clip), f.build());
    auto opened = clips::open_clip(clip);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(opened->layers);
    EXPECT_EQ(opened->layers->version, version);
    EXPECT_EQ(clips::layer_labels(*opened), (std::vector<std::string>{"Hotbar", "Ch\xEF\xBF\xBD"
                                                                                "at"}));
    EXPECT_EQ(opened->layers->frame_offsets.size(), 2u);
  }
}

TEST(ClipLayers, only_the_first_64_labels_reach_the_panel) {
  TempDir dir;
  fs::path clip = two_frame_clip(dir);
  LayerFile f = good_file();
  for (int i = 0; i < 70; ++i) f.layers.push_back({"l" + std::to_string(i), "L" + std::to_string(i)});
  write_text(clips::layer_file_path(clip), f.build());
  auto opened = clips::open_clip(clip);
  ASSERT_TRUE(opened && opened->layers);
  // All 72 layers are parsed, but only the first 64 labels are offered.
  EXPECT_EQ(opened->layers->layers.size(), 72u);
  EXPECT_EQ(clips::layer_labels(*opened).size(), 64u);
}

TEST(ClipLayers, inflate_reads_no_more_than_the_file_holds) {
  TempDir dir;
  std::string stream = zlib(std::string(100, 'a'));
  write_text(dir.path() / "z", stream);
  auto file = clips::ReadHandle::open(dir.path() / "z");
  ASSERT_TRUE(file);
  // The compressed length is clamped to the file, so an oversized one still inflates. A shorter
  // expected size returns a prefix, while 101 bytes, a truncated stream or a wrong offset fail.
  EXPECT_EQ(clips::read_inflate_at(*file, 0, stream.size(), 100), std::string(100, 'a'));
  EXPECT_EQ(clips::read_inflate_at(*file, 0, 0xFFFFFFFF, 100), std::string(100, 'a'));
  EXPECT_EQ(clips::read_inflate_at(*file, 0, stream.size(), 60), std::string(60, 'a'));
  EXPECT_FALSE(clips::read_inflate_at(*file, 0, stream.size(), 101));
  EXPECT_FALSE(clips::read_inflate_at(*file, 0, 4, 100));
  EXPECT_FALSE(clips::read_inflate_at(*file, 1, stream.size(), 100));
}

TEST(ClipLayers, u16_strings_stop_at_the_block_end) {
  // The second string claims 5 bytes with only 2 left, so it fails and leaves the cursor where it
  // was.
  std::string block = avi::u16le(3) + "abc" + avi::u16le(5) + "de";
  std::size_t cursor = 0;
  EXPECT_EQ(clips::read_u16_string(block, cursor), "abc");
  EXPECT_EQ(cursor, 5u);
  EXPECT_FALSE(clips::read_u16_string(block, cursor));
  EXPECT_EQ(cursor, 5u);
}

} // namespace
} // namespace ke::test
