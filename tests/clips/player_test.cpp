/*
 * Tests for the clip player. Plain helpers turn a position into a frame index, size the clock
 * tick, toggle and advance playback, and send frame requests. Audio helpers resample, mix, convert
 * and keep device audio in sync. The last tests open a real player on an AVI file written by the
 * test, with a fake sound device. The opener stores the fill callback on the FakeDevice, and the
 * test calls that fill under the device lock as a device thread would, so sound flows only when
 * the test pulls a buffer. Destroying the player must destroy its output, which clears the stored
 * fill; several tests check for that.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "clips/player.hpp"
#include "support/avi_writer.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"

namespace ke::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using clips::ClipPlayer;

// A ClipPlayer with no file, channels or threads. trim_end is set to duration() so the whole clip
// is playable; with 200 frames at 20 fps the tests treat the end as 10 seconds.
ClipPlayer bare_player(std::uint64_t frames, double fps) {
  ClipPlayer p;
  p.frame_count = frames;
  p.fps = fps;
  p.trim_end = p.duration();
  return p;
}

TEST(ClipClock, frame_index_saturates_and_clamps) {
  struct Case {
    double position, fps;
    std::uint64_t frames, index;
  };
  // The index is the position times fps, rounded down and clamped to the last frame: 0.26 × 20 =
  // 5.2 gives 5, and 99 seconds gives 9. A negative or NaN position and zero fps give 0. 1e300
  // saturates to frame 9, and a one-frame clip is always at 0.
  for (Case c : {Case{0.0, 20, 10, 0}, Case{0.26, 20, 10, 5}, Case{99, 20, 10, 9}, Case{-1, 20, 10, 0},
                 Case{std::nan(""), 20, 10, 0}, Case{1e300, 20, 10, 9}, Case{5, 0, 10, 0}, Case{3, 20, 1, 0}})
    EXPECT_EQ(clips::frame_at(c.position, c.fps, c.frames), c.index) << c.position << " " << c.fps;
}

TEST(ClipClock, ticks_once_per_picture_at_the_playing_speed) {
  struct Case {
    double fps, speed, tick;
  };
  // The tick is 1/(fps × speed): 30 fps at speed 2 gives 1/60, and 60 fps at speed 0.5 gives 1/30.
  // 10000 fps still gives 1/240, so the tick never drops below 1/240 s. Zero fps, zero speed or
  // NaN give a 1-second tick.
  for (Case c : {Case{60, 1, 1.0 / 60}, Case{20, 1, 0.05}, Case{30, 2, 1.0 / 60}, Case{60, 0.5, 1.0 / 30},
                 Case{10000, 1, 1.0 / 240}, Case{0, 1, 1}, Case{60, 0, 1}, Case{std::nan(""), 1, 1}})
    EXPECT_DOUBLE_EQ(clips::clock_tick(c.fps, c.speed), c.tick) << c.fps << " at " << c.speed;
}

TEST(ClipClock, toggling_near_the_end_restarts) {
  struct Case {
    double before_end;
    double position_after;
  };
  // Resuming 0.04 s before the end restarts at 0, while 0.06 s before the end resumes in place.
  // The restart margin therefore lies between those two values.
  for (Case c : {Case{0.04, 0.0}, Case{0.06, 10.0 - 0.06}}) {
    ClipPlayer p = bare_player(200, 20);
    p.playing = false;
    p.position = 10.0 - c.before_end;
    clips::toggle_play(p);
    EXPECT_TRUE(p.playing);
    EXPECT_DOUBLE_EQ(p.position, c.position_after);
  }
}

TEST(ClipClock, steps_seek_and_stop_at_the_end) {
  struct Case {
    double position;
    bool playing;
    double seek, speed;
    float dt;
    double expected;
    bool still_playing;
  };
  // A seek moves the position and is clamped to [0, end]: 3 - 5 gives 0 and 8 + 5 gives 10.
  // Playing advances by dt × speed: 1 + 0.5 × 2 = 2 and 4 + 1 × 0.5 = 4.5. Reaching the end (9.9 +
  // 0.5) clamps to 10 and stops playback.
  for (Case c : {Case{3, false, -5, 1, 0.1f, 0, false}, Case{8, false, 5, 1, 0.1f, 10, false},
                 Case{1, true, 0, 2, 0.5f, 2, true}, Case{9.9, true, 0, 1, 0.5f, 10, false},
                 Case{4, true, 0, 0.5, 1.0f, 4.5, true}}) {
    ClipPlayer p = bare_player(200, 20);
    p.position = c.position;
    p.playing = c.playing;
    bool repaint = clips::advance_clip_clock(p, c.speed, false, c.seek, c.dt);
    EXPECT_NEAR(p.position, c.expected, 1e-6) << c.position;
    EXPECT_EQ(p.playing, c.still_playing);
    // The returned repaint flag matches whether the player was playing when the call began.
    EXPECT_EQ(repaint, c.playing);
  }
}

// With a request channel set, the first call asks for frame 0 with mask 0. Repeating the same
// state sends nothing. Changing hidden_layers sends a request for the same frame with the new
// mask.
TEST(ClipClock, a_request_only_when_frame_or_mask_change) {
  ClipPlayer p = bare_player(200, 20);
  auto [tx, rx] = make_channel<clips::FrameRequest>();
  p.frame_requests = std::move(tx);
  p.playing = false;
  clips::advance_clip_clock(p, 1, false, 0, 0.016f);
  clips::advance_clip_clock(p, 1, false, 0, 0.016f);
  p.hidden_layers = 0b100;
  clips::advance_clip_clock(p, 1, false, 0, 0.016f);
  EXPECT_EQ(rx.try_recv(), (clips::FrameRequest{0, 0}));
  EXPECT_EQ(rx.try_recv(), (clips::FrameRequest{0, 0b100}));
  EXPECT_FALSE(rx.try_recv());
}

TEST(ClipAudio, feed_step_needs_a_real_device_rate) {
  // The step is 48000 over the device rate, so 44100 gives 48000/44100. Zero, negative, NaN and
  // subnormal device rates give no value.
  EXPECT_DOUBLE_EQ(*clips::feed_step(1, 44100), 48000.0 / 44100);
  EXPECT_FALSE(clips::feed_step(1, 0));
  EXPECT_FALSE(clips::feed_step(1, -48000));
  EXPECT_FALSE(clips::feed_step(1, std::nan("")));
  EXPECT_FALSE(clips::feed_step(1, 1e-320));
  // The block grows with the step and is rounded up: 512 × 48000/44100 ≈ 557.3 gives 558.
  EXPECT_EQ(clips::block_span(1.0), 512u);
  EXPECT_EQ(clips::block_span(48000.0 / 44100), 558u);
  EXPECT_EQ(clips::queue_target(48000), 5760u);
}

TEST(ClipAudio, interpolates_between_source_frames) {
  // Interleaved stereo source frames: (0,100), (1000,1100), (2000,2100), (3000,3100).
  std::vector<std::int16_t> b = {0, 100, 1000, 1100, 2000, 2100, 3000, 3100};
  std::vector<clips::StereoFrame> mix(3, {0, 0});
  // The output frames read the source at 0.5, 1.0 and 1.5 past frame 10, so they blend
  // neighbouring frames linearly. At 0.5 the left value is 500 and the right is (100 + 1100)/2 =
  // 600. Results are scaled by 1/32768 and come out at full level.
  clips::mix_track_block(b, 10.5, 10, 0.5, mix);
  EXPECT_FLOAT_EQ(mix[0][0], 500 / 32768.0f);
  EXPECT_FLOAT_EQ(mix[0][1], 600 / 32768.0f);
  EXPECT_FLOAT_EQ(mix[1][0], 1000 / 32768.0f);
  EXPECT_FLOAT_EQ(mix[2][0], 1500 / 32768.0f);
}

TEST(ClipAudio, sample_conversion) {
  using F = platform::SampleFormat;
  struct Case {
    F format;
    float v;
    std::int64_t expected;
  };
  // Integer formats scale by 2^(bits-1) and clamp: S16 0.5 gives 16384 while 1.0 clamps to 32767.
  // U16 adds an offset of 32768 to the same scale. S32 0.25 gives 2^29.
  for (Case c :
       {Case{F::S16, 1.0f, 32767}, Case{F::S16, -1.0f, -32768}, Case{F::S16, 0.5f, 16384}, Case{F::S16, -0.00001f, 0},
        Case{F::U16, 0.0f, 32768}, Case{F::U16, -1.0f, 0}, Case{F::U16, 1.0f, 65535}, Case{F::S32, 1.0f, 2147483647},
        Case{F::S32, -1.0f, -2147483648LL}, Case{F::S32, 0.25f, 536870912}}) {
    std::uint8_t out[4] = {};
    clips::write_sample(c.format, c.v, out);
    std::int64_t got = 0;
    // The bytes are read as little-endian, which is the order write_sample is expected to use.
    if (c.format == F::S16) got = std::int16_t(out[0] | out[1] << 8);
    if (c.format == F::U16) got = std::uint16_t(out[0] | out[1] << 8);
    if (c.format == F::S32) {
      std::int32_t v;
      std::memcpy(&v, out, 4);
      got = v;
    }
    EXPECT_EQ(got, c.expected) << int(c.format) << " " << c.v;
  }
  float f = 0;
  std::uint8_t out[4];
  // F32 must arrive bit for bit, so the exact comparison is intended.
  clips::write_sample(F::F32, -0.75f, out);
  std::memcpy(&f, out, 4);
  EXPECT_EQ(f, -0.75f);
}

// One buffer of `frames` F32 frames from a fill, as a device would ask for it.
std::vector<float> fill_buffer(const platform::AudioFill &fill, const platform::AudioConfig &config,
                               std::size_t frames) {
  // The buffer starts zeroed, so any sample the fill does not write reads as silence.
  std::vector<float> out(frames * std::size_t(config.channels));
  fill({reinterpret_cast<std::uint8_t *>(out.data()), out.size() * 4}, config);
  return out;
}

// Renders `frames` frames of F32 at 48000 Hz with `channels` channels from the state's queue.
std::vector<float> render(clips::ClipAudioState &state, int channels, std::size_t frames) {
  return fill_buffer([&](std::span<std::uint8_t> buffer,
                         const platform::AudioConfig &config) { clips::render_clip_audio(state, buffer, config); },
                     {48000, channels, platform::SampleFormat::F32}, frames);
}

TEST(ClipAudio, callback_spreads_frames_over_the_device_channels) {
  struct Case {
    int channels;
    bool playing;
    float volume;
    std::vector<float> expected;
    double position;
  };
  // The queue holds two stereo frames and the step is 1.25, so output frames read source positions
  // 0, 1.25 and 2.5; at 1.25 the output equals source frame 1. Mono hears the mean of both
  // channels, clamped: (1.0 + 1.5)/2 = 1.25 clamps to 1.0. Six channels get left and right on the
  // first two only. Volume scales the output, yet at volume 0 the position still advances to 2.5.
  // A paused state writes silence and stays at 0.
  for (const Case &c :
       {Case{1, true, 1, {0.4f, 1.0f, 0}, 2.5}, Case{2, true, 0.5f, {0.1f, 0.3f, 0.5f, 0.75f, 0, 0}, 2.5},
        Case{6, true, 1, {0.2f, 0.6f, 0, 0, 0, 0}, 1.25}, Case{2, false, 1, {0, 0, 0, 0}, 0},
        Case{2, true, 0, {0, 0, 0, 0, 0, 0}, 2.5}}) {
    clips::ClipAudioState state;
    state.queue = {{0.2f, 0.6f}, {1.0f, 1.5f}};
    state.playing = c.playing;
    state.step = 1.25;
    state.volume = c.volume;
    auto out = render(state, c.channels, c.expected.size() / std::size_t(c.channels));
    ASSERT_EQ(out.size(), c.expected.size());
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_FLOAT_EQ(out[i], c.expected[i]) << c.channels << " at " << i;
    // At 2.5 the queue is used up: that frame is silent and the position stops there.
    EXPECT_DOUBLE_EQ(state.position, c.position) << "an empty queue does not advance";
  }
}

TEST(ClipAudio, sync_sends_on_change_and_on_drift) {
  ClipPlayer p = bare_player(200, 20);
  auto [tx, rx] = make_channel<clips::ClipAudioCommand>();
  auto state = std::make_shared<clips::ClipAudioState>();
  auto t0 = clips::Clock::now();
  // The link starts out as sent, playing at rate 1.0 with nothing muted.
  p.audio = clips::ClipAudioLink{std::move(tx), t0, 1.0, true, 0, state};
  struct Step {
    double after_s;
    bool playing;
    double rate;
    std::uint64_t muted;
    bool forced;
    double audio_position_s; // where the sound is, queue not empty
    bool sends;
  };
  // A command is sent on a forced sync or on a change of rate, muted tracks or play state. A long
  // pause without changes sends nothing. While playing, an audio position of 0.1 s matching the
  // player's 0.1 s sends nothing even 0.6 s later. An audio position of 0.4 s, 0.3 s away from the
  // player's, triggers a send.
  for (Step s : {Step{0.1, true, 1, 0, false, 0, false}, Step{0.2, true, 1, 0, true, 0, true},
                 Step{0.3, true, 0.5, 0, false, 0, true}, Step{0.4, true, 0.5, 0b1, false, 0, true},
                 Step{0.5, false, 0.5, 0b1, false, 0, true}, Step{2.0, false, 0.5, 0b1, false, 0, false},
                 Step{2.1, true, 0.5, 0b1, false, 0, true}, Step{2.5, true, 0.5, 0b1, false, 0.1, false},
                 Step{3.1, true, 0.5, 0b1, false, 0.1, false}, Step{3.7, true, 0.5, 0b1, false, 0.4, true}}) {
    p.playing = s.playing;
    p.muted_tracks = s.muted;
    // The player position is fixed, so between steps only the listed fields change.
    p.position = 0.1;
    {
      // The state is set under its lock to playing, with a one-frame queue, so there is a sounding
      // position to compare. The position is stored in frames at 48000 per second.
      std::lock_guard guard(state->lock);
      state->playing = true;
      state->queue.assign(1, {0, 0});
      state->position = s.audio_position_s * 48000;
    }
    clips::sync_clip_audio(
        p, s.rate, 0.3f, s.forced,
        t0 + std::chrono::duration_cast<clips::Clock::duration>(std::chrono::duration<double>(s.after_s)));
    auto sent = rx.try_recv();
    EXPECT_EQ(sent.has_value(), s.sends) << "at " << s.after_s;
    if (sent) {
      EXPECT_EQ(sent->playing, s.playing);
      EXPECT_EQ(sent->rate, s.rate);
      EXPECT_EQ(sent->muted, s.muted);
      EXPECT_EQ(sent->position, 0.1);
    }
  }
  // Volume is copied into the shared state whether or not a command was sent.
  EXPECT_EQ(state->volume.load(), 0.3f);
}

// A sound device the test drives as a device's thread would: it keeps the fill of
// the output opened on it and calls it when the test pulls a buffer.
struct FakeDevice {
  // Stereo F32 at 48000 Hz unless a test replaces it before the opener runs.
  platform::AudioConfig config{48000, 2, platform::SampleFormat::F32};
  std::mutex lock;
  platform::AudioFill fill; // empty while no output is open
  // Counts opener calls, so a test can check that an output was opened exactly once.
  int opened = 0;
};

// The output the opener returns. Its destructor clears the device's fill under the lock, which is
// how tests see that the player closed its output.
class FakeOutput final : public platform::AudioOutput {
public:
  // device_ is declared before config_, so it is already set when config_ copies the device
  // configuration at open time.
  explicit FakeOutput(std::shared_ptr<FakeDevice> device) : device_(std::move(device)), config_(device_->config) {}
  ~FakeOutput() override {
    std::lock_guard guard(device_->lock);
    device_->fill = nullptr;
  }
  const platform::AudioConfig &config() const override { return config_; }

private:
  std::shared_ptr<FakeDevice> device_;
  platform::AudioConfig config_;
};

// Each call replaces the stored fill, counts one more open and returns a new FakeOutput on the
// same device.
platform::AudioOpener open_on(std::shared_ptr<FakeDevice> device) {
  return [device](platform::AudioFill fill) -> std::unique_ptr<platform::AudioOutput> {
    std::lock_guard guard(device->lock);
    device->fill = std::move(fill);
    ++device->opened;
    return std::make_unique<FakeOutput>(device);
  };
}

// Appends one buffer of `frames` frames to `heard`; false while no output is open.
bool pull(FakeDevice &device, std::size_t frames, std::vector<float> &heard) {
  // The lock is held through the fill, so the call cannot overlap the FakeOutput destructor
  // clearing it.
  std::lock_guard guard(device.lock);
  if (!device.fill) return false;
  auto samples = fill_buffer(device.fill, device.config, frames);
  heard.insert(heard.end(), samples.begin(), samples.end());
  return true;
}

// Writes `frames` solid 8×4 PNG pictures whose first byte is i × 20. After each picture comes a
// stereo PCM chunk of 2400 frames with the constant value 1000 × (i + 1). The clip runs at 20 fps.
fs::path clip_with_audio(const TempDir &dir, int frames) {
  using namespace avi;
  std::string movie;
  for (int i = 0; i < frames; ++i) {
    movie += chunk("00dc", solid_png(8, 4, std::uint8_t(i * 20), 0, 0));
    std::vector<std::int16_t> samples(2 * 2400, std::int16_t(1000 * (i + 1)));
    movie += chunk("01wb", pcm(samples));
  }
  fs::path path = dir.path() / "a.avi";
  write_text(path, clip(8, 4, 20, video_stream(20) + audio_stream(2, "Game"), movie));
  return path;
}

TEST(ClipPlayerThreads, frame_worker_delivers_the_requested_picture) {
  TempDir dir;
  auto player =
      clips::open_clip_player(clip_with_audio(dir, 5), 1.0, 0.8f, nullptr, open_on(std::make_shared<FakeDevice>()));
  ASSERT_TRUE(player);
  EXPECT_EQ(player->track_names, std::vector<std::string>{"Game"});
  // Five frames at 20 fps give a trim end of 0.25 s, and 8×4 gives an aspect of 2.
  EXPECT_DOUBLE_EQ(player->trim_end, 0.25);
  EXPECT_FLOAT_EQ(player->aspect, 2.0f);
  player->playing = false;
  player->position = 0.15;
  // Paused at 0.15 s × 20 fps gives frame 3. A zero dt only sends that request to the frame worker
  // thread.
  clips::advance_clip_clock(*player, 1, false, 0, 0);
  std::optional<clips::FramePicture> picture;
  // The picture is decoded on another thread, so the test polls for it.
  ASSERT_TRUE(eventually([&] { return (picture = clips::take_newest_picture(*player)).has_value(); }));
  EXPECT_EQ(picture->index, 3u);
  // Frame 3 was written with first byte 3 × 20 = 60.
  EXPECT_EQ(picture->image.rgba[0], 60);
  player.reset(); // joins both threads
}

TEST(ClipPlayerThreads, no_output_means_no_device) {
  auto silent = std::make_shared<FakeDevice>();
  silent->config.rate = 0;
  struct Case {
    const char *name;
    platform::AudioOpener opener;
  };
  // Three ways to end up without output: no opener, an opener returning null, and a device whose
  // rate is 0. In each the player still gets an audio link and state, and no_device is eventually
  // set.
  for (const Case &c :
       {Case{"no opener", nullptr},
        Case{"no device", [](platform::AudioFill) -> std::unique_ptr<platform::AudioOutput> { return nullptr; }},
        Case{"a device without a rate", open_on(silent)}}) {
    TempDir dir;
    auto player = clips::open_clip_player(clip_with_audio(dir, 2), 1.0, 0.8f, nullptr, c.opener);
    ASSERT_TRUE(player && player->audio) << c.name;
    auto state = player->audio->state;
    EXPECT_TRUE(eventually([&] { return state->no_device.load(); })) << c.name;
  }
  std::lock_guard guard(silent->lock);
  // The rate-0 device is opened once and its output is then destroyed.
  EXPECT_EQ(silent->opened, 1);
  EXPECT_FALSE(silent->fill) << "an output the clip cannot use is closed again";
}

// The clip's tracks mixed, in the configuration of the device: a stereo device
// hears both channels, a mono one their mean (here at a rate other than the clip's).
TEST(ClipPlayerThreads, output_receives_the_mix_and_closes_with_the_player) {
  struct Case {
    platform::AudioConfig config;
    std::vector<float> frame;
  };
  // The stereo device runs at 48000 Hz and the mono one at 44100 Hz. The expected frames use the
  // constants from the test AVI writer.
  for (const Case &c :
       {Case{{48000, 2, platform::SampleFormat::F32}, {avi::kGameAndVoiceLeft, avi::kGameAndVoiceRight}},
        Case{{44100, 1, platform::SampleFormat::F32}, {(avi::kGameAndVoiceLeft + avi::kGameAndVoiceRight) / 2}}}) {
    TempDir dir;
    fs::path path = dir.path() / "mix.avi";
    write_text(path, avi::game_and_voice_clip());
    auto device = std::make_shared<FakeDevice>();
    device->config = c.config;
    auto player = clips::open_clip_player(path, 1.0, 1.0f, nullptr, open_on(device));
    ASSERT_TRUE(player && player->audio);
    auto state = player->audio->state;
    // One expected sample per device channel, so its size is the channel count.
    const std::size_t channels = c.frame.size();
    std::vector<float> heard;
    // Silence is a buffer asked for before the feeder caught up.
    auto sounding = [&](std::size_t i) {
      return std::any_of(heard.begin() + std::ptrdiff_t(i), heard.begin() + std::ptrdiff_t(i + channels),
                         [](float v) { return v != 0; });
    };
    std::size_t sound = 0;
    // Half a second of sound, well before the clip's end.
    ASSERT_TRUE(eventually([&] {
      std::size_t from = heard.size();
      if (!pull(*device, 512, heard)) return false;
      for (std::size_t i = from; i < heard.size(); i += channels) sound += sounding(i);
      return sound >= std::size_t(c.config.rate / 2);
    }));
    EXPECT_FALSE(state->no_device.load());
    {
      std::lock_guard guard(state->lock);
      // The feeder has moved the shared position forward while sound was playing.
      EXPECT_GT(state->position, 0);
    }
    // Destroying the player must destroy its output, which clears the fill.
    player.reset();
    {
      std::lock_guard guard(device->lock);
      EXPECT_EQ(device->opened, 1);
      EXPECT_FALSE(device->fill) << "closing the player closes its output";
    }
    // Every sounding frame must equal the expected mix in every channel. Silent frames fail the
    // inner condition and are skipped.
    for (std::size_t i = 0; i < heard.size(); i += channels)
      for (std::size_t ch = 0; ch < channels && sounding(i); ++ch)
        ASSERT_FLOAT_EQ(heard[i + ch], c.frame[ch]) << c.config.rate << " Hz, frame " << i / channels;
  }
}

} // namespace
} // namespace ke::test
