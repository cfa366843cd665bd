#pragma once
// Clip sound: the state shared by the interface, the feeder thread and the output
// callback; the feeder's resampling mix and the callback's conversion as pure
// functions; the feeder thread's body.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

#include "clips/clip.hpp"
#include "core/channel.hpp"
#include "platform/audio_output.hpp"

namespace ke::clips {

using Clock = std::chrono::steady_clock;

struct ClipAudioCommand {
  Clock::time_point sent_at;
  double position = 0; // seconds
  double rate = 1;
  std::uint64_t muted = 0;
  bool playing = false;
};

using StereoFrame = std::array<float, 2>;

struct ClipAudioState {
  std::mutex lock;
  std::deque<StereoFrame> queue;
  double position = 0; // 48 kHz source frames at the head of `queue`
  double step = 1;
  bool playing = false;
  std::atomic<float> volume{0.8f};
  std::atomic<bool> no_device{false};
};

inline constexpr std::size_t kAudioBlock = 512;

// Source frames one block of 512 output frames spans: ceil(step × 512), saturated.
std::uint64_t block_span(double step);
// Output frames the feeder keeps queued: 0.12 s at the device rate, saturated.
std::uint64_t queue_target(double device_rate);
// The feeder's step for a rate at a device rate; none (no output) for a device
// rate that is not positive or a step that is not finite.
std::optional<double> feed_step(double rate, double device_rate);

// Adds one track's block to `mix`: linear interpolation of the stereo samples `b`
// (read from source frame `first`) at positions j × step + s − first.
void mix_track_block(std::span<const std::int16_t> b, double s, std::uint64_t first, double step,
                     std::span<StereoFrame> mix);

// Writes one value (-1..1) in the device format.
void write_sample(platform::SampleFormat format, float v, std::uint8_t *out);
std::size_t sample_bytes(platform::SampleFormat format);

// The output callback: queued frames with the volume, clamped, as device samples.
void render_clip_audio(ClipAudioState &state, std::span<std::uint8_t> buffer, const platform::AudioConfig &config);

// The feeder: until the command channel closes, turns commands into queued mixed
// frames at the device rate.
void feed_clip_audio(const std::vector<AudioTrack> &tracks, const ReadHandle &file,
                     Receiver<ClipAudioCommand> &commands, ClipAudioState &state, double device_rate);

// The audio thread's body: opens an output with `open_output`, then feeds until the
// player closes the command channel; without an output (or an opener) it marks
// `no_device` and ends.
void clip_audio_thread(Receiver<ClipAudioCommand> commands, std::shared_ptr<ClipAudioState> state, TrackList tracks,
                       ReadHandle file, platform::AudioOpener open_output);

} // namespace ke::clips
