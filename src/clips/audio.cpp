// Clip sound: resampling mix on the feeder thread, conversion in the callback.
#include "clips/audio.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ke::clips {
// Sizes the feeder's read buffer: at step 1 a block spans 512 source frames, at step 1.5 it spans
// 768.
std::uint64_t block_span(double step) { return saturate(std::ceil(step * double(kAudioBlock))); }

// At a 48000 Hz device this is 5760 frames, a little over eleven 512-frame blocks.
std::uint64_t queue_target(double device_rate) { return saturate(0.12 * device_rate); }

std::optional<double> feed_step(double rate, double device_rate) {
  // The negated comparison refuses a NaN device rate as well as zero and negatives.
  if (!(device_rate > 0)) return std::nullopt;
  // Source frames per output frame: rate 1 on a 44100 Hz device gives about 1.088, rate 2 on a
  // 48000 Hz device gives 2. A negative rate gives a negative step and is refused below.
  double step = rate * kSourceRate / device_rate;
  if (!std::isfinite(step) || step < 0) return std::nullopt;
  return step;
}

void mix_track_block(std::span<const std::int16_t> b, double s, std::uint64_t first, double step,
                     std::span<StereoFrame> mix) {
  for (std::size_t j = 0; j < mix.size(); ++j) {
    // Position of output frame j relative to the first frame in `b`. With s = 1000.5, first = 1000
    // and step 1, frame 0 lands at 0.5, halfway between the first two stereo frames.
    double p = double(j) * step + s - double(first);
    double f_floor = std::floor(p);
    float f = float(p - f_floor);
    // Index of the left sample of the frame below p in the interleaved buffer.
    std::uint64_t k = 2 * saturate(f_floor);
    // Both the frame below and the one above are needed, so a position whose pair runs past `b`
    // adds nothing. The feeder reads 2 × span + 4 samples, which leaves that margin.
    if (k + 3 >= b.size()) continue;
    // Each channel interpolates between neighbouring frames and scales the 16-bit value to about
    // -1..1.
    mix[j][0] += (float(b[k + 2] - b[k]) * f + float(b[k])) / 32768.0f;
    mix[j][1] += (float(b[k + 3] - b[k + 1]) * f + float(b[k + 1])) / 32768.0f;
  }
}

std::size_t sample_bytes(platform::SampleFormat format) {
  using enum platform::SampleFormat;
  return format == S16 || format == U16 ? 2 : 4;
}

void write_sample(platform::SampleFormat format, float v, std::uint8_t *out) {
  using enum platform::SampleFormat;
  switch (format) {
  case F32:
    std::memcpy(out, &v, 4);
    break;
  case S16: {
    // The clamp keeps 1.0 (32768) from overflowing int16, so it becomes 32767.
    auto s = std::int16_t(std::clamp(v * 32768.0f, -32768.0f, 32767.0f));
    std::memcpy(out, &s, 2);
    break;
  }
  case U16: {
    // Offset binary: -1 becomes 0 and 0 becomes 32768.
    auto s = std::uint16_t(std::int32_t(std::clamp(v * 32768.0f, -32768.0f, 32767.0f)) + 32768);
    std::memcpy(out, &s, 2);
    break;
  }
  case S32: {
    double scaled = double(v) * 2147483648.0;
    // 1.0 scales to 2^31, one past the int32 range, so values at or above the largest are capped.
    // The callback clamps to -1..1, so -1 maps exactly to the smallest int32.
    auto s = scaled >= 2147483647.0 ? std::int32_t(2147483647) : std::int32_t(scaled);
    std::memcpy(out, &s, 4);
    break;
  }
  }
}

void render_clip_audio(ClipAudioState &state, std::span<std::uint8_t> buffer, const platform::AudioConfig &config) {
  const std::size_t bytes = sample_bytes(config.format);
  const std::size_t channels = std::size_t(std::max(config.channels, 1));
  // Only whole device frames are written; a trailing partial frame is left as it is.
  const std::size_t frames = buffer.size() / (bytes * channels);
  // The volume is read before locking, so the interface can change it without taking the lock.
  const float volume = state.volume.load(std::memory_order_relaxed);
  // The lock is held for the whole buffer, so the feeder cannot clear or refill the queue partway
  // through it.
  std::lock_guard guard(state.lock);
  std::uint8_t *out = buffer.data();
  for (std::size_t i = 0; i < frames; ++i) {
    StereoFrame frame{0, 0};
    // An empty queue gives silence without moving `position`, so position keeps naming the source
    // frame at the queue head.
    if (state.playing && !state.queue.empty()) {
      frame = state.queue.front();
      state.queue.pop_front();
      state.position += state.step;
    }
    for (std::size_t c = 0; c < channels; ++c, out += bytes) {
      float v = 0;
      // When stopped, every channel is written as zero. Mono averages left and right, and channels
      // past the second stay silent.
      if (state.playing) {
        if (channels == 1)
          v = std::clamp((frame[0] + frame[1]) * 0.5f * volume, -1.0f, 1.0f);
        else if (c < 2)
          v = std::clamp(frame[c] * volume, -1.0f, 1.0f);
      }
      write_sample(config.format, v, out);
    }
  }
}

void feed_clip_audio(const std::vector<AudioTrack> &tracks, const ReadHandle &file,
                     Receiver<ClipAudioCommand> &commands, ClipAudioState &state, double device_rate) {
  std::uint64_t total = 0;
  // Playback runs to the end of the longest track.
  for (const auto &t : tracks) total = std::max(total, t.total_frames);
  const std::uint64_t limit = queue_target(device_rate);
  std::vector<StereoFrame> mix(kAudioBlock);
  std::vector<std::int16_t> read;
  double s = 0, step = 1;
  bool playing = false;
  std::uint64_t muted = 0, span = 0;
  while (true) {
    // While playing it waits at most 5 ms, so the queue keeps being topped up. When stopped it
    // blocks until a command arrives or the channel closes.
    auto command = playing ? commands.recv(std::chrono::milliseconds(5)) : commands.recv();
    if (!command && !playing) return; // closed
    if (command) {
      while (auto newer = commands.try_recv()) command = std::move(newer);
      double position = command->position;
      // A playing position moves on by the time the command spent in transit: at rate 2, 50 ms in
      // transit adds 0.1 s.
      if (command->playing)
        position += command->rate * std::chrono::duration<double>(Clock::now() - command->sent_at).count();
      auto new_step = feed_step(command->rate, device_rate);
      s = position * kSourceRate;
      // A rate without a usable step plays nothing.
      playing = command->playing && new_step.has_value();
      step = new_step.value_or(0);
      muted = command->muted;
      {
        // Frames mixed for the old position are dropped so the callback never plays them, and the
        // callback's position restarts at the new one.
        std::lock_guard guard(state.lock);
        state.queue.clear();
        state.position = s;
        state.step = step;
        state.playing = playing;
      }
      // The read buffer holds span stereo frames plus two more, for interpolation past the block's
      // last position.
      span = block_span(step);
      // A span too large to read means a rate no sound can follow.
      if (span > (std::uint64_t(1) << 26))
        playing = false;
      else
        read.assign(2 * span + 4, 0);
      // When stopped or unplayable, it goes back to waiting for the next command.
      if (!playing) continue;
    } else if (commands.is_closed()) {
      return;
    }
    // Past the longest track nothing more is queued, so the callback drains the queue and then
    // outputs silence.
    while (playing && s < double(total)) {
      {
        std::lock_guard guard(state.lock);
        // Once the queue reaches the target, mixing stops until the next command or the 5 ms
        // timeout.
        if (state.queue.size() >= limit) break;
      }
      std::uint64_t first = saturate(std::floor(s));
      std::ranges::fill(mix, StereoFrame{0, 0});
      for (std::size_t i = 0; i < tracks.size(); ++i) {
        // Mute bits cover only the first 64 tracks; later tracks always play.
        if (i < 64 && (muted >> i & 1)) continue;
        // A failed read skips that track for this block only.
        if (!read_track_samples(tracks, file, i, first, read)) continue;
        mix_track_block(read, s, first, step, mix);
      }
      {
        std::lock_guard guard(state.lock);
        state.queue.insert(state.queue.end(), mix.begin(), mix.end());
      }
      // At step 1.088 the next block starts about 557 source frames further on.
      s += step * double(kAudioBlock);
    }
  }
}

void clip_audio_thread(Receiver<ClipAudioCommand> commands, std::shared_ptr<ClipAudioState> state, TrackList tracks,
                       ReadHandle file, platform::AudioOpener open_output) {
  std::unique_ptr<platform::AudioOutput> output;
  // The callback holds its own reference to the shared state.
  if (open_output)
    output = open_output([state](std::span<std::uint8_t> buffer, const platform::AudioConfig &config) {
      render_clip_audio(*state, buffer, config);
    });
  // A device rate that gives no step at rate 1 is treated like having no device.
  if (!output || !feed_step(1.0, output->config().rate)) {
    state->no_device.store(true);
    return;
  }
  // `output` stays alive while feeding and is destroyed when this returns.
  feed_clip_audio(*tracks, file, commands, *state, output->config().rate);
}

} // namespace ke::clips
