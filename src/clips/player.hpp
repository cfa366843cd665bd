#pragma once
// The open clip of the Clips page without its texture: the picture clock, the
// frame worker that decodes off the interface thread and the link to the audio
// thread. The player owns both threads: dropping it closes their channels and
// joins them.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "clips/audio.hpp"
#include "clips/frame.hpp"
#include "core/channel.hpp"

namespace ke::clips {

struct FrameRequest {
  std::uint64_t index = 0;
  std::uint64_t hidden_mask = 0;
  bool operator==(const FrameRequest &) const = default;
};

struct FramePicture {
  std::uint64_t index = 0;
  ClipImage image;
};

struct ClipAudioLink {
  Sender<ClipAudioCommand> commands;
  Clock::time_point last_sent;
  double last_rate = 1;
  bool last_playing = true;
  std::uint64_t last_muted = 0;
  std::shared_ptr<ClipAudioState> state;
};

using Repaint = std::function<void()>;

struct ClipPlayer {
  fs::path path;
  Sender<FrameRequest> frame_requests;
  Receiver<FramePicture> frame_images;
  std::vector<std::string> layer_names;
  std::vector<std::string> track_names;
  std::optional<ClipAudioLink> audio;
  std::uint64_t frame_count = 1;
  double fps = 20;
  double position = 0;
  bool playing = true;
  std::optional<FrameRequest> last_request;
  std::uint64_t hidden_layers = 0;
  std::uint64_t muted_tracks = 0;
  double trim_start = 0;
  double trim_end = 0;
  float aspect = 1;

  // Declared last: moving a player onto another replaces (and so closes) the
  // old channels above before the old threads are joined.
  std::jthread frame_worker;
  std::jthread audio_thread;

  ClipPlayer() = default;
  ClipPlayer(ClipPlayer &&) = default;
  ClipPlayer &operator=(ClipPlayer &&) = default;
  ~ClipPlayer();

  double duration() const { return double(frame_count) / std::max(fps, 0.001); }
};

// Opens the clip and starts its frame worker and, for a clip with tracks, its
// audio thread (playing from 0 at `speed` and `volume` on the output that
// `open_audio` opens). None when the clip cannot be opened.
std::optional<ClipPlayer> open_clip_player(const fs::path &path, double speed, float volume, Repaint repaint,
                                           platform::AudioOpener open_audio);

void toggle_play(ClipPlayer &player);

// One clock step of a drawn frame; returns true while playing (the caller then
// asks for the next frame at once).
bool advance_clip_clock(ClipPlayer &player, double speed, bool toggle, double seek, float dt);

// Seconds between two pictures of a clip of `fps` played at `speed`: how often its
// clock needs a frame. Never below 1/240 s, whatever the clip's header claims; an
// unusable rate gives one second.
double clock_tick(double fps, double speed);

// The newest picture waiting from the frame worker, if any.
std::optional<FramePicture> take_newest_picture(ClipPlayer &player);

// Brings the audio thread up to date: commands on change, a drift check twice a second.
void sync_clip_audio(ClipPlayer &player, double rate, float volume, bool forced, Clock::time_point now);

// The frame worker's body.
void clip_frame_thread(Clip clip, Receiver<FrameRequest> requests, Sender<FramePicture> pictures, Repaint repaint);

// Nearest frame index for a position: saturating, clamped to the last frame.
std::uint64_t frame_at(double position, double fps, std::uint64_t frame_count);

} // namespace ke::clips
