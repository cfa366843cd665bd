#pragma once
// The Clips page's state, held by the App for the whole run: the listing, the
// open player with its picture texture, the thumbnail worker and the export.

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include "clips/export.hpp"
#include "clips/frame.hpp"
#include "clips/listing.hpp"
#include "clips/player.hpp"
#include "core/channel.hpp"

namespace ke::gpu {
struct Texture;
}

namespace ke::ui {

struct ClipThumbnail {
  std::filesystem::path path;
  clips::ClipImage image;
  double duration_secs = 0;
};

struct ClipExportTask {
  Receiver<clips::ClipExportResult> result;
  std::shared_ptr<std::atomic<std::uint64_t>> frames_done;
  std::uint64_t total_frames = 1;
};

struct ClipsPageState {
  std::vector<clips::ClipEntry> clips;
  std::optional<clips::ClipPlayer> player;
  // The texture "clip_frame" of the open player.
  gpu::Texture *player_texture = nullptr;
  std::map<std::filesystem::path, gpu::Texture *> thumbnails;
  // Every path asked of the worker, kept for the run: each is asked once.
  std::set<std::filesystem::path> thumbnails_asked;
  // Declared before its channel so that it is joined after the channel closed.
  std::jthread thumbnail_worker;
  std::optional<Sender<std::filesystem::path>> thumbnail_requests;
  std::optional<Receiver<ClipThumbnail>> thumbnail_results;
  std::map<std::filesystem::path, double> durations;
  std::optional<std::filesystem::path> delete_confirm;
  std::optional<ClipExportTask> export_job;
  double speed = 1.0;
  float volume = 0.8f;
  bool listed = false;

  static ClipsPageState create() { return {}; }
};

} // namespace ke::ui
