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

} // namespace ke::clips
