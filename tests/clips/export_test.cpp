/*
 * Tests clip export by building small AVI sources with a PNG video stream and two 16-bit PCM
 * tracks, then exporting frame ranges with run_clip_export. Each result is checked by reopening it
 * with open_clip, reading back mixed samples, decoding frames and inspecting raw RIFF bytes. When
 * ffprobe is installed, ffprobe and ffmpeg also read the file. Audio boundaries in both the
 * sources and the checks come from export_sample_at, so a frame's samples are the difference of
 * two consecutive boundaries.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>

#include "clips/export.hpp"
#include "clips/frame.hpp"
#include "clips/tools.hpp"
#include "core/job_owner.hpp"
#include "support/avi_writer.hpp"
#include "support/temp_dir.hpp"

namespace ke::test {
namespace {

namespace fs = std::filesystem;
using namespace avi;

// A clip of `frames` PNG frames (frame i has blue = i) with two tracks: a stereo
// one whose samples count up from `base` and a mono one of constant `mono`.
fs::path source_clip(const TempDir &dir, const std::string &name, int frames, double fps, std::int16_t base,
                     std::int16_t mono) {
  std::string movie;
  std::uint64_t written = 0;
  for (int i = 0; i < frames; ++i) {
    movie += chunk("00dc", solid_png(16, 8, 0, 0, std::uint8_t(i)));
    // until is the cumulative sample count at the end of frame i, and this frame's audio covers
    // [written, until); at 20 fps frame 20 therefore starts at sample 48,000 and each frame
    // carries 2400 samples.
    std::uint64_t until = clips::export_sample_at(std::uint64_t(i) + 1, fps);
    std::vector<std::int16_t> stereo, single;
    for (std::uint64_t s = written; s < until; ++s) {
      // The left channel repeats every 1000 samples, so a value names its position: sample 48,000
      // with base 1000 gives left 1000 and right -1000.
      stereo.insert(stereo.end(), {std::int16_t(base + std::int16_t(s % 1000)), std::int16_t(-base)});
      single.push_back(mono);
    }
    // Carrying the boundary forward keeps every sample index written exactly once across frames.
    written = until;
    movie += chunk("01wb", pcm(stereo)) + chunk("02wb", pcm(single));
  }
  fs::path path = dir.path() / name;
  // The stereo track is titled "Game" and the mono one "Mic", which makes mute bit 0 the stereo
  // track and bit 1 the mono one.
  write_text(path, clip(16, 8, fps, video_stream(fps) + audio_stream(2, "Game") + audio_stream(1, "Mic"), movie));
  return path;
}

// Reads a little-endian 32-bit field at a byte offset of the file image.
std::uint32_t u32_at(const std::string &b, std::size_t at) { return clips::le32(b, at); }

// ffprobe and a full ffmpeg decode accept the file without a word, with the frames expected.
void expect_ffmpeg_reads(const fs::path &file, std::uint64_t frames) {
  // Without ffprobe these checks are skipped silently, so callers still pass on machines lacking
  // ffmpeg.
  if (!tools::have("ffprobe")) return;
  // At -v error any output at all means a complaint, so an empty string is the pass condition.
  EXPECT_EQ(tools::run({"ffprobe", "-v", "error", file.string()}), "");
  EXPECT_EQ(tools::run({"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-f", "null", "-"}), "");
  EXPECT_EQ(tools::frame_counts(file), std::to_string(frames) + "\n");
}

// Exports frames [start, end) of `source` with no layer hidden.
clips::ClipExportResult export_range(const fs::path &source, std::uint64_t start, std::uint64_t end,
                                     std::uint64_t muted = 0) {
  // Each call gets a fresh progress counter; layer mask 0 hides nothing.
  std::atomic<std::uint64_t> done{0};
  return clips::run_clip_export(source, start, end, 0, muted, done);
}

TEST(ClipExport, trim_range_reads_back_with_mixed_audio) {
  TempDir dir;
  fs::path source = source_clip(dir, "clip_a.avi", 100, 20, 1000, 300);
  std::atomic<std::uint64_t> done{0};
  auto result = clips::run_clip_export(source, 20, 80, 0, 0, done);
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.output, dir.path() / "clip_a_export.avi");
  // The progress counter ends at the number of exported frames, 80 - 20 = 60.
  EXPECT_EQ(done.load(), 60u);
  auto out = clips::open_clip(result.output);
  ASSERT_TRUE(out) << out.error().to_string();
  EXPECT_EQ(out->frame_count(), 60u);
  EXPECT_DOUBLE_EQ(out->fps, 20.0);
  // Both source tracks are mixed down into a single output track.
  ASSERT_EQ(out->tracks->size(), 1u);
  const auto &track = out->tracks->at(0);
  // 60 frames of 2400 sample frames each at 20 fps.
  EXPECT_EQ(track.total_frames, 60u * 2400);
  EXPECT_EQ(track.chunks.size(), 60u);
  std::vector<std::int16_t> samples(4);
  // Four values are two stereo sample frames read from the start of the only track.
  ASSERT_TRUE(clips::read_track_samples(*out->tracks, out->audio_file, 0, 0, samples));
  // Source frame 20 starts at sample 48,000: stereo (1000 + 0, -1000) plus mono 300.
  EXPECT_EQ(samples, (std::vector<std::int16_t>{1300, -700, 1301, -700}));
  auto picture = clips::decode_clip_frame(*out, 0, 0);
  ASSERT_TRUE(picture);
  // Output frame 0 is source frame 20, whose blue channel was set to 20.
  EXPECT_NEAR(picture->rgba[2], 20, 3);
  expect_ffmpeg_reads(result.output, 60);
}

TEST(ClipExport, loud_tracks_are_clipped_and_muted_tracks_left_out) {
  TempDir dir;
  fs::path source = source_clip(dir, "loud.avi", 4, 20, 30000, 30000);
  struct Case {
    std::uint64_t muted;
    std::size_t tracks;
    std::vector<std::int16_t> first;
  };
  // With base and mono both 30000, mixing gives left 60000, which clips to 32767, and right -30000
  // + 30000 = 0. Muting bit 1 drops the mono track and leaves the raw stereo values, and muting
  // both leaves no audio track.
  for (Case c : {Case{0, 1, {32767, 0}}, Case{0b10, 1, {30000, -30000}}, Case{0b11, 0, {}}}) {
    auto result = export_range(source, 0, 4, c.muted);
    ASSERT_TRUE(result.ok) << result.message;
    auto out = clips::open_clip(result.output);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->tracks->size(), c.tracks);
    expect_ffmpeg_reads(result.output, 4);
    if (c.tracks == 0) {
      std::string bytes = read_text(result.output);
      // The avih data starts at byte 32, and the stream count field sits 24 bytes into it; 1 means
      // only the video stream remains.
      EXPECT_EQ(u32_at(bytes, 32 + 24), 1u) << "avih streams";
      // Without audio, no chunk tagged "01wb" may appear anywhere in the file.
      EXPECT_EQ(bytes.find("01wb"), std::string::npos);
      continue;
    }
    std::vector<std::int16_t> samples(2);
    ASSERT_TRUE(clips::read_track_samples(*out->tracks, out->audio_file, 0, 0, samples));
    EXPECT_EQ(samples, c.first);
  }
}

TEST(ClipExport, samples_per_frame_sum_exactly) {
  struct Case {
    double fps;
    std::uint64_t start, end;
    std::vector<std::uint64_t> counts;
  };
  // At 29.97 fps a frame holds about 1601.6 samples, so frames alternate between 1601 and 1602;
  // whole rates give a constant count.
  for (const Case &c : {Case{20, 0, 3, {2400}}, Case{30, 5, 8, {1600}}, Case{29.97, 0, 100, {1601, 1602}}}) {
    std::uint64_t sum = 0;
    for (std::uint64_t y = c.start; y < c.end; ++y) {
      std::uint64_t n = clips::export_sample_at(y + 1, c.fps) - clips::export_sample_at(y, c.fps);
      EXPECT_TRUE(std::ranges::find(c.counts, n) != c.counts.end()) << c.fps << " frame " << y << ": " << n;
      sum += n;
    }
    // Per-frame counts telescope, so their sum must equal the difference of the range's
    // boundaries, with no rounding drift.
    EXPECT_EQ(sum, clips::export_sample_at(c.end, c.fps) - clips::export_sample_at(c.start, c.fps));
  }
  TempDir dir;
  fs::path source = source_clip(dir, "ntsc.avi", 30, 29.97, 0, 0);
  auto result = export_range(source, 0, 30);
  ASSERT_TRUE(result.ok) << result.message;
  auto out = clips::open_clip(result.output);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->tracks->at(0).total_frames, clips::export_sample_at(30, 29.97));
  expect_ffmpeg_reads(result.output, 30);
}

TEST(ClipExport, only_the_first_64_tracks_can_be_mixed) {
  // 70 tracks with nothing muted still yield only indices 0..63; mask 0b101 mutes tracks 0 and 2,
  // leaving {1}.
  auto all = clips::unmuted_track_indices(70, 0);
  ASSERT_EQ(all.size(), 64u);
  EXPECT_EQ(all.back(), 63u);
  EXPECT_EQ(clips::unmuted_track_indices(3, 0b101), std::vector<std::size_t>{1});
  EXPECT_TRUE(clips::unmuted_track_indices(0, 0).empty());
}

TEST(ClipExport, byte_layout_of_the_file) {
  TempDir dir;
  fs::path source = source_clip(dir, "bytes.avi", 30, 30, 0, 0);
  auto result = export_range(source, 10, 20);
  ASSERT_TRUE(result.ok) << result.message;
  expect_ffmpeg_reads(result.output, 10);
  std::string b = read_text(result.output);
  // The RIFF size field counts everything after its own 8-byte tag and size.
  EXPECT_EQ(u32_at(b, 4), b.size() - 8);
  EXPECT_EQ(b.substr(24, 4), "avih");
  // 1,000,000 / 30 = 33333.3, stored truncated.
  EXPECT_EQ(u32_at(b, 32), 33333u) << "microseconds per frame";
  // avih flags 0x10 is the AVI has-index flag, matching the idx1 chunk checked below.
  EXPECT_EQ(u32_at(b, 32 + 12), 0x10u);
  // Exporting [10, 20) gives 10 frames.
  EXPECT_EQ(u32_at(b, 32 + 16), 10u) << "total frames";
  std::size_t strh = b.find("strh");
  EXPECT_EQ(u32_at(b, strh + 4), 52u);
  // In the strh data, rate / scale at offsets 24 and 20 gives 30000 / 1000 = 30 fps, and offset 32
  // holds the stream length of 10 frames.
  EXPECT_EQ(u32_at(b, strh + 8 + 20), 1000u);
  EXPECT_EQ(u32_at(b, strh + 8 + 24), 30000u);
  EXPECT_EQ(u32_at(b, strh + 8 + 32), 10u);
  // The hdrl LIST size at offset 16 plus its 8-byte header is the whole header list, so the movi
  // LIST starts at 12 + lh and its fourcc sits 8 bytes later.
  std::size_t lh = u32_at(b, 16) + 8;
  std::size_t movi = 12 + lh + 8;
  EXPECT_EQ(b.substr(movi, 4), "movi");
  std::size_t idx1 = b.rfind("idx1");
  // The movi LIST size runs from its "movi" fourcc up to the idx1 chunk, which follows it
  // directly.
  EXPECT_EQ(u32_at(b, 12 + lh + 4), idx1 - movi) << "movie list length";
  // Each idx1 entry is 16 bytes (id, flags, offset, size); 10 video and 10 audio chunks give 20.
  std::size_t entries = u32_at(b, idx1 + 4) / 16;
  EXPECT_EQ(entries, 20u);
  for (std::size_t i = 0; i < entries; ++i) {
    std::size_t e = idx1 + 8 + 16 * i;
    // Every entry carries the keyframe flag 0x10.
    EXPECT_EQ(u32_at(b, e + 4), 0x10u);
    // Index offsets are relative to the "movi" fourcc, so the first chunk sits at 4, right after
    // it.
    std::size_t at = movi + u32_at(b, e + 8);
    EXPECT_EQ(b.substr(at, 4), b.substr(e, 4)) << "entry " << i;
    EXPECT_EQ(u32_at(b, at + 4), u32_at(b, e + 12));
    if (i == 0) {
      EXPECT_EQ(u32_at(b, e + 8), 4u);
    }
    std::uint32_t size = u32_at(b, at + 4);
    // RIFF pads odd-sized chunks with one zero byte so the next chunk starts on an even offset.
    if (size & 1) {
      EXPECT_EQ(b[at + 8 + size], '\0');
    }
  }
}

TEST(ClipExport, names_are_claimed_and_failures_leave_no_file) {
  TempDir dir;
  fs::path source = source_clip(dir, "clip_a.avi", 3, 20, 0, 0);
  // Both an existing file and a directory block a name, so the export goes on to the third
  // candidate and leaves "taken" untouched.
  write_text(dir.path() / "clip_a_export.avi", "taken");
  fs::create_directory(dir.path() / "clip_a_export2.avi");
  auto result = export_range(source, 0, 3);
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.output.filename(), "clip_a_export3.avi");
  EXPECT_EQ(read_text(dir.path() / "clip_a_export.avi"), "taken");

  // An empty range fails before claiming a name, so no clip_a_export4.avi appears.
  auto empty = export_range(source, 3, 3);
  EXPECT_FALSE(empty.ok);
  EXPECT_EQ(empty.message, "empty range");
  EXPECT_FALSE(fs::exists(dir.path() / "clip_a_export4.avi"));

  write_text(dir.path() / "bad.avi", "not a clip at all");
  auto bad = export_range(dir.path() / "bad.avi", 0, 3);
  EXPECT_EQ(bad.message, "not an AVI");
  EXPECT_FALSE(fs::exists(dir.path() / "bad_export.avi"));
}

TEST(ClipExport, a_stopped_export_leaves_no_file) {
  TempDir dir;
  fs::path source = source_clip(dir, "clip_a.avi", 40, 20, 0, 0);
  const std::string before = read_text(source);
  auto owner = std::make_shared<JobOwner>();
  std::promise<void> go;
  clips::ClipExportResult result;
  std::atomic<std::uint64_t> done{0};
  // The job waits on the promise, so the stop below is already requested when the export starts.
  // The lambda ignores its stop_token, so any stop has to be seen inside run_clip_export.
  ASSERT_TRUE(owner->start([&, ready = go.get_future()](std::stop_token) {
    ready.wait();
    result = clips::run_clip_export(source, 0, 40, 0, 0, done);
  }));
  owner->request_stop();
  go.set_value();
  ASSERT_TRUE(owner->wait_idle(std::chrono::seconds(30)));
  EXPECT_FALSE(result.ok);
  // No frame was exported, no output exists and the source bytes are unchanged.
  EXPECT_EQ(done.load(), 0u);
  EXPECT_FALSE(fs::exists(dir.path() / "clip_a_export.avi"));
  EXPECT_EQ(read_text(source), before);
}

TEST(ClipExport, ffmpeg_reads_the_export_cleanly) {
  if (!tools::have("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
  TempDir dir;
  fs::path source = source_clip(dir, "probe.avi", 40, 20, 100, 100);
  auto result = export_range(source, 5, 35);
  ASSERT_TRUE(result.ok) << result.message;
  expect_ffmpeg_reads(result.output, 30);
  // The first audio stream reports 48 kHz stereo.
  EXPECT_EQ(tools::run({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                        "stream=sample_rate,channels", "-of", "csv=p=0", result.output.string()}),
            "48000,2\n");
}

TEST(ClipExport, recorded_jpeg_frames_keep_their_picture_and_broken_ones_fail) {
  TempDir dir;
  clips::ClipImage red{32, 16, {}};
  for (int i = 0; i < 32 * 16; ++i) red.rgba.insert(red.rgba.end(), {220, 30, 40, 255});
  std::string jpeg = *clips::encode_jpeg(red, 95);
  fs::path good = dir.path() / "jpeg.avi", bad = dir.path() / "broken.avi";
  // These sources have only a video stream, no audio.
  write_text(good, clip(32, 16, 20, video_stream(20), chunk("00dc", jpeg) + chunk("00dc", jpeg)));
  // The second frame begins with the JPEG start-of-image marker but holds no image, so the export
  // must fail with a "JPEG: " message and remove its output.
  write_text(bad, clip(32, 16, 20, video_stream(20), chunk("00dc", jpeg) + chunk("00dc", "\xFF\xD8 broken")));
  auto result = export_range(good, 0, 2);
  ASSERT_TRUE(result.ok) << result.message;
  auto out = clips::open_clip(result.output);
  ASSERT_TRUE(out);
  auto picture = clips::decode_clip_frame(*out, 1, 0);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 32u);
  // After a JPEG round trip the red 220, 30, 40 picture must survive within 4 per channel.
  EXPECT_NEAR(picture->rgba[0], 220, 4);
  EXPECT_NEAR(picture->rgba[1], 30, 4);
  EXPECT_NEAR(picture->rgba[2], 40, 4);

  auto failed = export_range(bad, 0, 2);
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.message.rfind("JPEG: ", 0), 0u) << failed.message;
  EXPECT_FALSE(fs::exists(dir.path() / "broken_export.avi"));
}

// A slow clip spans many mixing blocks per frame; the blocks join without a seam.
TEST(ClipExport, long_frames_are_mixed_block_by_block) {
  TempDir dir;
  // At 0.1 fps each frame spans 480,000 samples, so 2 frames total 960,000.
  fs::path source = source_clip(dir, "slow.avi", 2, 0.1, 0, 0);
  auto result = export_range(source, 0, 2, 0b10);
  ASSERT_TRUE(result.ok) << result.message;
  auto out = clips::open_clip(result.output);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->tracks->size(), 1u);
  EXPECT_EQ(out->tracks->at(0).total_frames, 960000u);
  std::vector<std::int16_t> samples(8);
  // With the mono track muted and base 0, left is s % 1000 and right 0. Reading from 4094 must
  // give 94..97, and any gap or repeat where blocks join would show here.
  ASSERT_TRUE(clips::read_track_samples(*out->tracks, out->audio_file, 0, 4094, samples));
  EXPECT_EQ(samples, (std::vector<std::int16_t>{94, 0, 95, 0, 96, 0, 97, 0}));
}

} // namespace
} // namespace ke::test
