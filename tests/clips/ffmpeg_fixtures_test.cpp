/*
 * Builds AVI files with the ffmpeg command line from lavfi test sources and checks that open_clip,
 * decode_clip_frame, track parsing and label reading handle them. The fixture skips every test
 * when ffmpeg is absent. make runs ffmpeg with the given arguments into the fixture's temporary
 * directory and returns the path.
 */
#include <gtest/gtest.h>

#include "clips/frame.hpp"
#include "clips/tools.hpp"
#include "support/temp_dir.hpp"

namespace ke::test {
namespace {

namespace fs = std::filesystem;

// Clips made by Debian's ffmpeg at test time: a real encoder's idea of AVI.
class FfmpegClips : public ::testing::Test {
protected:
  void SetUp() override {
    // Skipping in SetUp prevents the test body from running.
    if (!tools::have("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  }
  fs::path make(const std::string &name, std::vector<std::string> args) {
    fs::path out = dir.path() / name;
    // -nostdin keeps ffmpeg from waiting on input, -y overwrites, and -v error keeps the log to
    // errors shown on failure.
    std::vector<std::string> cmd = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    cmd.insert(cmd.end(), args.begin(), args.end());
    cmd.push_back(out.string());
    std::string log = tools::run(cmd);
    EXPECT_TRUE(fs::exists(out)) << log;
    return out;
  }
  std::vector<std::string> video(const std::string &codec) {
    // Two seconds at 20 fps gives 40 frames of 160 × 90.
    return {"-f", "lavfi", "-i", "testsrc=size=160x90:rate=20:duration=2", "-c:v", codec};
  }
  TempDir dir;
};

// Two seconds of MJPG video with two sine tracks, coded as `audio` says.
std::vector<std::string> with_audio(std::vector<std::string> audio) {
  // Video comes from input 0 and the two sines from inputs 1 and 2 as separate audio streams; the
  // appended arguments pick the audio coding.
  std::vector<std::string> out = {"-f",   "lavfi", "-i",   "testsrc=size=160x90:rate=20:duration=2",
                                  "-f",   "lavfi", "-i",   "sine=frequency=440:sample_rate=48000:duration=2",
                                  "-f",   "lavfi", "-i",   "sine=frequency=880:sample_rate=48000:duration=2",
                                  "-map", "0:v",   "-map", "1:a",
                                  "-map", "2:a",   "-c:v", "mjpeg"};
  out.insert(out.end(), audio.begin(), audio.end());
  return out;
}

TEST_F(FfmpegClips, mjpeg_and_png_video_decode) {
  for (const std::string codec : {"mjpeg", "png"}) {
    auto path = make(codec + ".avi", video(codec));
    auto clip = clips::open_clip(path);
    ASSERT_TRUE(clip) << clip.error().to_string();
    EXPECT_EQ(clip->frame_count(), 40u) << codec;
    EXPECT_DOUBLE_EQ(clip->fps, 20.0);
    EXPECT_EQ(clip->width, 160u);
    EXPECT_EQ(clip->height, 90u);
    // Decoding index 39 checks the last of the 40 frames.
    auto frame = clips::decode_clip_frame(*clip, 39, 0);
    ASSERT_TRUE(frame) << frame.error().to_string();
    EXPECT_EQ(frame->width, 160u);
  }
}

TEST_F(FfmpegClips, stereo_and_mono_tracks_with_titles) {
  auto path = make("tracks.avi", with_audio({"-c:a", "pcm_s16le", "-ac:a:0", "2", "-ac:a:1", "1", "-metadata:s:a:0",
                                             "title=Game", "-metadata:s:a:1", "title=Voice"}));
  auto clip = clips::open_clip(path);
  ASSERT_TRUE(clip) << clip.error().to_string();
  ASSERT_EQ(clip->tracks->size(), 2u);
  EXPECT_EQ(clip->tracks->at(0).channels, 2);
  EXPECT_EQ(clip->tracks->at(1).channels, 1);
  // Two seconds at 48 kHz is 96,000 sample frames per track.
  EXPECT_EQ(clip->tracks->at(0).total_frames, 96000u);
  EXPECT_EQ(clip->tracks->at(1).total_frames, 96000u);
  // ffmpeg writes stream titles into "strn" chunks.
  EXPECT_EQ(clips::track_labels(*clip), (std::vector<std::string>{"Game", "Voice"}));
}

TEST_F(FfmpegClips, eight_and_twenty_four_bit_tracks_are_refused) {
  // Unsigned 8-bit and 24-bit PCM tracks are dropped, yet the clip still opens with no tracks.
  auto path = make("odd.avi", with_audio({"-c:a:0", "pcm_u8", "-c:a:1", "pcm_s24le"}));
  auto clip = clips::open_clip(path);
  ASSERT_TRUE(clip) << clip.error().to_string();
  EXPECT_TRUE(clip->tracks->empty());
}

TEST_F(FfmpegClips, a_cut_recording_opens_with_its_complete_frames) {
  auto path = make("whole.avi", video("mjpeg"));
  fs::path cut = dir.path() / "cut.avi";
  fs::copy_file(path, cut);
  // Halving the file cuts it inside the movie data, but the clip must still open with only its
  // whole frames, and the last of them must decode.
  fs::resize_file(cut, fs::file_size(path) / 2);
  auto clip = clips::open_clip(cut);
  ASSERT_TRUE(clip) << clip.error().to_string();
  EXPECT_GT(clip->frame_count(), 5u);
  EXPECT_LT(clip->frame_count(), 40u);
  EXPECT_TRUE(clips::decode_clip_frame(*clip, clip->frame_count() - 1, 0));
}

} // namespace
} // namespace ke::test
