// The clip player: clock on the interface thread, decoding and sound on threads
// the player owns.
#include "clips/player.hpp"

#include <algorithm>
#include <cmath>

namespace ke::clips {

ClipPlayer::~ClipPlayer() {
  // Closing the channels ends both workers at their next wait; the threads'
  // destructors then join them.
  frame_requests = Sender<FrameRequest>();
  frame_images = Receiver<FramePicture>();
  // The audio command sender lives in the link, so dropping the link is what closes the audio
  // thread's channel.
  audio.reset();
}

// Everything the player keeps from the clip is read before the clip moves into the frame worker;
// the track list is copied first for the same reason.
std::optional<ClipPlayer> open_clip_player(const fs::path &path, double speed, float volume, Repaint repaint,
                                           platform::AudioOpener open_audio) {
  auto clip = open_clip(path);
  if (!clip) return std::nullopt;
  ClipPlayer player;
  auto [request_tx, request_rx] = make_channel<FrameRequest>();
  auto [picture_tx, picture_rx] = make_channel<FramePicture>();
  player.path = path;
  player.layer_names = layer_labels(*clip);
  player.track_names = track_labels(*clip);
  player.frame_count = clip->frame_count();
  player.fps = clip->fps;
  // A zero height is taken as 1 so the ratio stays finite; 1920 by 1080 gives about 1.78.
  player.aspect = float(clip->width) / float(std::max<std::uint32_t>(clip->height, 1));
  // The trim range starts as the whole clip.
  player.trim_end = player.duration();
  // A second handle of its own lets the audio thread read samples while the frame worker reads
  // pictures.
  auto audio_file = ReadHandle::open(path);
  TrackList tracks = clip->tracks;
  player.frame_requests = std::move(request_tx);
  player.frame_images = std::move(picture_rx);
  player.frame_worker =
      std::jthread(clip_frame_thread, std::move(*clip), std::move(request_rx), std::move(picture_tx), repaint);
  // Without tracks or without that handle, audio stays empty and sync_clip_audio returns at once.
  if (!player.track_names.empty() && audio_file) {
    auto [command_tx, command_rx] = make_channel<ClipAudioCommand>();
    auto state = std::make_shared<ClipAudioState>();
    state->volume.store(volume);
    // The first command is queued before the thread starts: play from 0.0 at `speed`, no track
    // muted.
    command_tx.send({Clock::now(), 0.0, speed, 0, true});
    player.audio_thread = std::jthread(clip_audio_thread, std::move(command_rx), state, std::move(tracks),
                                       std::move(*audio_file), std::move(open_audio));
    // The link's last values match that command, so the next sync sends nothing unless something
    // changed.
    player.audio = ClipAudioLink{std::move(command_tx), Clock::now(), speed, true, 0, state};
  }
  return player;
}

void toggle_play(ClipPlayer &player) {
  player.playing = !player.playing;
  // Starting again within 0.05 s of the end rewinds to the start.
  if (player.playing && player.position >= player.duration() - 0.05) player.position = 0.0;
}

std::uint64_t frame_at(double position, double fps, std::uint64_t frame_count) {
  // saturate truncates and maps negatives and NaN to 0; at 20 fps, 2.49 s gives 49.8, so frame 49.
  return std::min(saturate(position * fps), frame_count - 1);
}

bool advance_clip_clock(ClipPlayer &player, double speed, bool toggle, double seek, float dt) {
  if (toggle) toggle_play(player);
  const double duration = player.duration();
  // A seek applies while paused as well and is clamped to the clip before the clock advances.
  player.position = std::min(duration, std::max(0.0, player.position + seek));
  bool repaint = false;
  if (player.playing) {
    player.position += double(dt) * speed;
    // Reaching the end stops playing there.
    if (player.position >= duration) {
      player.position = duration;
      player.playing = false;
    }
    repaint = true;
  }
  FrameRequest request{frame_at(player.position, player.fps, player.frame_count), player.hidden_layers};
  // Only a new frame index or layer mask goes to the worker, so a paused clip or two ticks landing
  // on the same frame cause no further decodes.
  if (player.last_request != request) {
    player.last_request = request;
    player.frame_requests.send(request);
  }
  return repaint;
}

double clock_tick(double fps, double speed) {
  const double pictures_per_second = fps * std::abs(speed);
  if (!std::isfinite(pictures_per_second) || pictures_per_second <= 0) return 1.0;
  // At 20 fps and speed 1 this gives 0.05 s; a 1000 fps header would ask for 0.001 s and gets
  // 1/240 s instead.
  return std::max(1.0 / pictures_per_second, 1.0 / 240);
}

std::optional<FramePicture> take_newest_picture(ClipPlayer &player) {
  std::optional<FramePicture> newest;
  while (auto picture = player.frame_images.try_recv()) newest = std::move(picture);
  return newest;
}

void sync_clip_audio(ClipPlayer &player, double rate, float volume, bool forced, Clock::time_point now) {
  if (!player.audio) return;
  ClipAudioLink &link = *player.audio;
  link.state->volume.store(volume, std::memory_order_relaxed);
  const bool p = player.playing;
  const std::uint64_t m = player.muted_tracks;
  // Any change of play state, rate or muted tracks (or a forced call) sends a command at once.
  bool send = forced || p != link.last_playing || rate != link.last_rate || m != link.last_muted;
  if (!send) {
    // With no change, drift is only checked while playing and at most once every 500 ms.
    if (!p || now - link.last_sent <= std::chrono::milliseconds(500)) return;
    // Stamped before the check, so the next check waits 500 ms even when nothing is resent.
    link.last_sent = now;
    std::lock_guard guard(link.state->lock);
    // The audio position is in source samples; divided by kSourceRate it is seconds. A gap over
    // 0.15 s from the picture clock resends the position, but only while the audio plays and has
    // queued sound.
    send = link.state->playing && !link.state->queue.empty() &&
           std::abs(link.state->position / kSourceRate - player.position) > 0.15;
    if (!send) return;
  }
  link.last_rate = rate;
  link.last_playing = p;
  link.last_muted = m;
  link.last_sent = now;
  link.commands.send({now, player.position, rate, m, p});
}

void clip_frame_thread(Clip clip, Receiver<FrameRequest> requests, Sender<FramePicture> pictures, Repaint repaint) {
  while (auto request = requests.recv()) {
    while (auto newer = requests.try_recv()) request = newer;
    auto image = decode_clip_frame(clip, request->index, request->hidden_mask);
    if (!image) continue; // the previous picture stays on screen
    // A failed send means the player's receiver is gone, so the worker ends.
    if (!pictures.send({request->index, std::move(*image)})) return;
    if (repaint) repaint();
  }
}

} // namespace ke::clips
