#pragma once
// Writing a range of a clip as a new AVI: MJPG frames with hidden layers removed
// and one stereo PCM track mixing the unmuted tracks, with a legacy index.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "clips/clip.hpp"

namespace ke::clips {

Status export_clip(const Clip &clip, const fs::path &output, std::uint64_t start, std::uint64_t end,
                   std::uint64_t hidden_mask, std::uint64_t muted_mask, std::atomic<std::uint64_t> &frames_done);

std::string avi_stream_list(std::uint32_t width, std::uint32_t height, std::string_view type, std::string_view handler,
                            std::uint32_t scale, std::uint32_t rate, std::uint32_t length, std::uint32_t sample_size,
                            std::string_view format);

std::vector<std::size_t> unmuted_track_indices(std::size_t track_count, std::uint64_t muted_mask);

// Sample frame at which frame `k` starts: k × 48000 / fps, rounded, saturated.
std::uint64_t export_sample_at(std::uint64_t k, double fps);

// Claims the first free "<stem>_export.avi", "<stem>_export2.avi", ... beside the
// source by creating it exclusively, so no other writer can take the same name.
Result<fs::path> claim_export_path(const fs::path &source);

// What an export job reports: the output path, or the failing step's message.
struct ClipExportResult {
  bool ok = false;
  fs::path output;
  std::string message;
};

// The export job's body: claims the output name, opens the source afresh and
// exports; on failure removes the file it claimed (and nothing else).
ClipExportResult run_clip_export(const fs::path &source, std::uint64_t start, std::uint64_t end,
                                 std::uint64_t hidden_mask, std::uint64_t muted_mask,
                                 std::atomic<std::uint64_t> &frames_done);

} // namespace ke::clips
