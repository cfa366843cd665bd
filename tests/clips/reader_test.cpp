/*
 * Tests for the AVI reader. open_clip runs on files built with the test AVI writer, and each
 * result is checked for frame count, fps, size and audio track names, or for its error text.
 * Further tests read frame bytes with read_at and interleaved 16-bit samples with
 * read_track_samples. Frame chunks hold "frame<n>" and coded audio samples hold 100 × s + c, so
 * each read shows where its bytes came from.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "clips/clip.hpp"
#include "support/avi_writer.hpp"
#include "support/temp_dir.hpp"

namespace ke::test {
namespace {

namespace fs = std::filesystem;
using namespace avi;

fs::path write_clip(const TempDir &dir, const std::string &name, const std::string &bytes) {
  fs::path path = dir.path() / name;
  write_text(path, bytes);
  return path;
}

// A video chunk "00dc" whose payload names its frame number.
std::string frame(int n) { return chunk("00dc", "frame" + std::to_string(n)); }
// Frames from `from` up to, but not including, `to`.
std::string frames(int from, int to) {
  std::string out;
  for (int i = from; i < to; ++i) out += frame(i);
  return out;
}
// The header list: an avih built from usec, w and h, followed by the stream lists.
std::string hdrl(std::uint32_t usec, std::uint32_t w, std::uint32_t h, const std::string &streams) {
  return list("hdrl", avih(usec, w, h) + streams);
}

// An empty error means the clip must open and match every other field. Otherwise the error text
// must match and the other fields go unchecked.
struct Case {
  std::string name;
  std::function<std::string()> bytes;
  std::size_t frames;
  double fps;
  std::uint32_t width, height;
  std::vector<std::string> tracks;
  std::string error;
};

class ReaderTable : public ::testing::TestWithParam<Case> {};

TEST_P(ReaderTable, opens_as_expected) {
  const Case &c = GetParam();
  TempDir dir;
  auto clip = clips::open_clip(write_clip(dir, "clip.avi", c.bytes()));
  if (!c.error.empty()) {
    ASSERT_FALSE(clip);
    EXPECT_EQ(clip.error().to_string(), c.error);
    return;
  }
  ASSERT_TRUE(clip) << clip.error().to_string();
  EXPECT_EQ(clip->frame_count(), c.frames);
  EXPECT_DOUBLE_EQ(clip->fps, c.fps);
  EXPECT_EQ(clip->width, c.width);
  EXPECT_EQ(clip->height, c.height);
  std::vector<std::string> names;
  // Only the names of the kept audio tracks are compared, in file order.
  for (const auto &t : *clip->tracks) names.push_back(t.name);
  EXPECT_EQ(names, c.tracks);
}

// A two-channel audio stream named "Game", shared by several cases.
std::string stereo = audio_stream(2, "Game");

INSTANTIATE_TEST_SUITE_P(
    Clips, ReaderTable,
    ::testing::Values(
        Case{"plain",
             [] { return clip(64, 36, 20, video_stream(20) + stereo, frames(0, 5)); },
             5,
             20,
             64,
             36,
             {"Game"},
             ""},
        Case{"three_segments",
             [] {
               // Frames from the first RIFF and two AVIX segments are counted together: 3 + 2 + 4
               // = 9.
               return clip(64, 36, 20, video_stream(20), frames(0, 3)) + segment("AVIX", list("movi", frames(3, 5))) +
                      segment("AVIX", list("movi", frames(5, 9)));
             },
             9,
             20,
             64,
             36,
             {},
             ""},
        Case{"cut_last_chunk",
             [] {
               std::string whole =
                   clip(64, 36, 20, video_stream(20), frames(0, 4) + chunk("00dc", std::string(100, 'x')));
               // The last chunk is cut 50 bytes short and is dropped, leaving the four whole
               // frames.
               return whole.substr(0, whole.size() - 50);
             },
             4,
             20,
             64,
             36,
             {},
             ""},
        Case{"riff_and_movi_sizes_zero",
             [] {
               // RIFF and movi both declare size 0, and the three frames are still found.
               return segment("AVI ",
                              hdrl(50000, 8, 8, video_stream(20)) + chunk_sized("LIST", 0, "movi" + frames(0, 3)), 0);
             },
             3,
             20,
             8,
             8,
             {},
             ""},
        Case{
            "rec_groups",
            [] { return clip(8, 8, 20, video_stream(20), list("rec ", frame(0) + frame(1)) + list("rec ", frame(2))); },
            3,
            20,
            8,
            8,
            {},
            ""},
        Case{
            "fps_from_strh",
            [] { return segment("AVI ", hdrl(50000, 8, 8, strl(strh("vids", 1000, 30000))) + list("movi", frame(0))); },
            1,
            30,
            8,
            8,
            {},
            ""},
        Case{"fps_from_avih_when_scale_zero",
             [] { return segment("AVI ", hdrl(50000, 8, 8, strl(strh("vids", 0, 30000))) + list("movi", frame(0))); },
             1,
             20,
             8,
             8,
             {},
             ""},
        Case{"fps_default",
             [] { return segment("AVI ", hdrl(0, 8, 8, strl(strh("vids", 0, 0))) + list("movi", frame(0))); },
             1,
             20,
             8,
             8,
             {},
             ""},
        Case{"tiny_fps",
             [] { return segment("AVI ", hdrl(0, 8, 8, strl(strh("vids", 0xFFFFFFFF, 1))) + list("movi", frame(0))); },
             1,
             1.0 / 4294967295.0,
             8,
             8,
             {},
             ""},
        Case{"huge_size",
             [] { return segment("AVI ", hdrl(0, 0xFFFFFFFF, 0xFFFFFFFF, video_stream(20)) + list("movi", frame(0))); },
             1,
             20,
             0xFFFFFFFF,
             0xFFFFFFFF,
             {},
             ""},
        Case{"track_selection",
             [] {
               // Unnamed tracks are numbered by their place among the kept tracks, not among all
               // streams. The unnamed mono stream is second and the six-channel stream with format
               // tag 0xFFFE is third. The 8-bit, 24-bit and format-2 streams are left out.
               return clip(8, 8, 20,
                           video_stream(20) + audio_stream(2, "Named") + audio_stream(1) + audio_stream(2, "8bit", 8) +
                               audio_stream(2, "24bit", 24) + audio_stream(2, "adpcm", 16, 2) +
                               audio_stream(6, "", 16, 0xFFFE),
                           frame(0));
             },
             1,
             20,
             8,
             8,
             {"Named", "#2", "#3"},
             ""},
        Case{"odd_strn_and_blanks",
             [] {
               // Blanks around the strn name are trimmed.
               return clip(8, 8, 20,
                           video_stream(20) +
                               strl(strh("auds", 1, 48000) + strf_audio(1, 2, 16) + chunk("strn", "  Mic ")),
                           frame(0));
             },
             1,
             20,
             8,
             8,
             {"Mic"},
             ""},
        Case{"short_headers",
             [] {
               // Only the error text is checked here: a 36-byte avih, a strh of just "vids" and a
               // one-byte strf give "incomplete clip".
               return segment("AVI ", list("hdrl", chunk("avih", std::string(36, '\x01')) +
                                                       strl(chunk("strh", "vids") + chunk("strf", "x"))) +
                                          list("movi", frame(0)));
             },
             1,
             1'000'000.0 / 0x01010101,
             0x01010101,
             0,
             {},
             "incomplete clip"},
        Case{"no_header", [] { return segment("AVI ", list("movi", frame(0))); }, 0, 0, 0, 0, {}, "incomplete clip"},
        Case{"no_frames",
             [] { return clip(8, 8, 20, video_stream(20), chunk("01wb", "abcd")); },
             0,
             0,
             0,
             0,
             {},
             "clip has no frames"},
        Case{
            "wave", [] { return segment("WAVE", chunk("fmt ", std::string(16, '\0'))); }, 0, 0, 0, 0, {}, "not an AVI"},
        Case{"under_12_bytes", [] { return std::string("RIFF\0\0\0\0AV", 10); }, 0, 0, 0, 0, {}, "not an AVI"}),
    [](const auto &info) { return info.param.name; });

// There are eight frame chunks: an empty one, frames 0 to 4, another empty one, and frame 5. The
// leading empty chunk has nothing before it to repeat, so it gets offset 0 and size 0. The empty
// chunk after frame 4 (index 6) copies the offset and size of index 5, so reading it returns
// "frame4".
TEST(ClipReader, zero_size_frames_repeat_the_last_picture) {
  TempDir dir;
  std::string movie = chunk("00dc", "") + frames(0, 5) + chunk("00dc", "") + frame(5);
  auto opened = clips::open_clip(write_clip(dir, "c.avi", clip(8, 8, 20, video_stream(20), movie)));
  ASSERT_TRUE(opened);
  ASSERT_EQ(opened->frame_count(), 8u);
  EXPECT_EQ(opened->frame_sizes[0], 0u);
  EXPECT_EQ(opened->frame_offsets[0], 0u);
  EXPECT_EQ(opened->frame_offsets[6], opened->frame_offsets[5]);
  EXPECT_EQ(opened->frame_sizes[6], opened->frame_sizes[5]);
  auto bytes = clips::read_at(opened->file, opened->frame_offsets[6], opened->frame_sizes[6]);
  EXPECT_EQ(*bytes, "frame4");
}

TEST(ClipReader, empty_and_partial_audio_chunks_are_never_read) {
  TempDir dir;
  // After the picture come an empty audio chunk, a 3-byte chunk and one stereo PCM frame.
  std::string movie = frame(0) + chunk("01wb", "") + chunk("01wb", "abc") + chunk("01wb", pcm({7, 8}));
  auto opened = clips::open_clip(write_clip(dir, "c.avi", clip(8, 8, 20, video_stream(20) + stereo, movie)));
  ASSERT_TRUE(opened);
  const auto &track = opened->tracks->at(0);
  // Two chunk entries and one frame in total: the partial bytes count as no frames.
  EXPECT_EQ(track.chunks.size(), 2u);
  EXPECT_EQ(track.total_frames, 1u);
  std::vector<std::int16_t> out(4, 99);
  // Reading from frame 0 into room for four samples writes the one real frame and returns 1. The
  // leftover room is zeroed, replacing the 99s.
  auto got = clips::read_track_samples(*opened->tracks, opened->audio_file, 0, 0, out);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, 1u);
  EXPECT_EQ(out, (std::vector<std::int16_t>{7, 8, 0, 0}));
}

// Sample s of channel c holds 100 * s + c, so every read shows where it came from.
std::string coded_chunk(std::uint16_t channels, int first, int count) {
  std::vector<std::int16_t> samples;
  for (int s = first; s < first + count; ++s)
    for (int c = 0; c < channels; ++c) samples.push_back(std::int16_t(100 * s + c));
  return chunk("01wb", pcm(samples));
}

// room is the output size in 16-bit samples, written is the number of stereo frames returned, and
// expected is the whole output afterwards.
struct SampleCase {
  std::string name;
  std::uint16_t channels;
  std::uint64_t start;
  std::size_t room;
  std::uint64_t written;
  std::vector<std::int16_t> expected;
};

class TrackSamples : public ::testing::TestWithParam<SampleCase> {};

TEST_P(TrackSamples, reads_interleaved_stereo) {
  const SampleCase &c = GetParam();
  TempDir dir;
  // Chunks of 3, 0 (an empty chunk shares its start with the next) and 4 frames.
  std::string movie = frame(0) + coded_chunk(c.channels, 0, 3) + chunk("01wb", std::string(2 * c.channels - 1, 'x')) +
                      coded_chunk(c.channels, 3, 4);
  auto opened =
      clips::open_clip(write_clip(dir, "c.avi", clip(8, 8, 20, video_stream(20) + audio_stream(c.channels), movie)));
  ASSERT_TRUE(opened);
  std::vector<std::int16_t> out(c.room, 99);
  auto got = clips::read_track_samples(*opened->tracks, opened->audio_file, 0, c.start, out);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, c.written);
  EXPECT_EQ(out, c.expected);
}

// Output is always interleaved stereo. Mono samples appear in both channels and six channels give
// only the first two. Room is counted in samples, so odd room 3 fits one frame and zeroes the last
// slot. Start 2 reads across the border: frame 2 from the first chunk, 3 and 4 from the last.
// Start 3 is shared by the empty and the last chunk and reads the last. Starts at or past the end
// of 7 frames write only zeros and return 0.
INSTANTIATE_TEST_SUITE_P(Clips, TrackSamples,
                         ::testing::Values(SampleCase{"mono_doubled", 1, 0, 4, 2, {0, 0, 100, 100}},
                                           SampleCase{"stereo", 2, 1, 4, 2, {100, 101, 200, 201}},
                                           SampleCase{"six_channels_first_two", 6, 0, 2, 1, {0, 1}},
                                           SampleCase{
                                               "across_chunk_border", 2, 2, 6, 3, {200, 201, 300, 301, 400, 401}},
                                           SampleCase{"equal_starts_take_the_later_chunk", 2, 3, 2, 1, {300, 301}},
                                           SampleCase{"until_the_end", 2, 5, 8, 2, {500, 501, 600, 601, 0, 0, 0, 0}},
                                           SampleCase{"at_the_end", 2, 7, 4, 0, {0, 0, 0, 0}},
                                           SampleCase{"after_the_end", 2, 70, 4, 0, {0, 0, 0, 0}},
                                           SampleCase{"odd_room", 2, 0, 3, 1, {0, 1, 0}}),
                         [](const auto &info) { return info.param.name; });

TEST(ClipReader, a_track_index_past_the_list_gives_silence) {
  std::vector<clips::AudioTrack> none;
  std::vector<std::int16_t> out(4, 5);
  clips::ReadHandle closed;
  // An empty track list with a default ReadHandle returns 0 written and zero-fills the output.
  EXPECT_EQ(*clips::read_track_samples(none, closed, 0, 0, out), 0u);
  EXPECT_EQ(out, (std::vector<std::int16_t>(4, 0)));
}

TEST(ClipReader, missing_file_is_an_io_error) {
  TempDir dir;
  auto clip = clips::open_clip(dir.path() / "missing.avi");
  ASSERT_FALSE(clip);
  // The error text carries the system message for the missing file, so the test checks only that
  // part of it.
  EXPECT_NE(clip.error().to_string().find("No such file"), std::string::npos);
}

} // namespace
} // namespace ke::test
