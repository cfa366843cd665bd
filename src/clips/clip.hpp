#pragma once
// An opened clip: the companion mod's AVI recording indexed by walking its RIFF
// chunks (never its index chunks), with the positioned reads that every reader of
// frames and audio goes through.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"

namespace ke::clips {

namespace fs = std::filesystem;

// One open file descriptor, read only with positioned reads (no shared position).
class ReadHandle {
public:
  ReadHandle() = default;
  explicit ReadHandle(int fd) : fd_(fd) {}
  ReadHandle(ReadHandle &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ReadHandle &operator=(ReadHandle &&other) noexcept;
  ReadHandle(const ReadHandle &) = delete;
  ReadHandle &operator=(const ReadHandle &) = delete;
  ~ReadHandle();

  static Result<ReadHandle> open(const fs::path &path);
  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  Result<std::uint64_t> length() const;

private:
  int fd_ = -1;
};

// The failed system call's message after `what`.
Error os_error(std::string_view what);

// Reads until `length` bytes are in hand or the file ends (fewer bytes then).
Result<std::string> read_at(const ReadHandle &handle, std::uint64_t offset, std::uint64_t length);

// The little-endian integer at `at`, 0 where the bytes run past the block.
std::uint16_t le16(std::string_view bytes, std::size_t at);
std::uint32_t le32(std::string_view bytes, std::size_t at);
std::uint64_t le64(std::string_view bytes, std::size_t at);

// A count from a double: negatives and NaN as 0, beyond 64 bits as the largest.
std::uint64_t saturate(double v);
constexpr std::uint32_t fourcc(const char (&code)[5]) {
  return std::uint32_t(std::uint8_t(code[0])) | std::uint32_t(std::uint8_t(code[1])) << 8 |
         std::uint32_t(std::uint8_t(code[2])) << 16 | std::uint32_t(std::uint8_t(code[3])) << 24;
}

// The sub-chunks of a list's data (after its type): (id, data), a sub-chunk cut by
// the end of the block keeping the bytes that are there.
std::vector<std::pair<std::uint32_t, std::string_view>> read_sub_chunks(std::string_view data);

struct AudioTrack {
  std::string name;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> chunks;
  std::vector<std::uint64_t> chunk_starts;
  std::uint16_t channels = 1;
  std::uint64_t total_frames = 0;
};
using TrackList = std::shared_ptr<const std::vector<AudioTrack>>;

struct LayerEntry {
  std::string id;
  std::string label;
};

struct ClipLayers {
  std::vector<LayerEntry> layers;
  std::vector<std::uint64_t> frame_offsets;
  ReadHandle file;
  std::uint32_t version = 0;
};

struct Clip {
  fs::path path;
  std::vector<std::uint64_t> frame_offsets;
  std::vector<std::uint32_t> frame_sizes;
  std::optional<ClipLayers> layers;
  TrackList tracks;
  ReadHandle audio_file;
  ReadHandle file;
  double fps = 20.0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  std::uint64_t frame_count() const { return frame_offsets.size(); }
  // Frame count / max(fps, 0.001), in seconds.
  double duration() const;
};

// Audio is always taken as this many sample frames per second.
inline constexpr double kSourceRate = 48000.0;

Result<Clip> open_clip(const fs::path &path);

// Interleaved stereo samples of one track from sample frame `start` (mono doubled,
// channels past the second dropped); the rest of `out` stays silent. Returns the
// stereo frames written.
Result<std::uint64_t> read_track_samples(const std::vector<AudioTrack> &tracks, const ReadHandle &file,
                                         std::size_t track, std::uint64_t start, std::span<std::int16_t> out);

// The layer file beside a clip; absent on any problem.
fs::path layer_file_path(const fs::path &clip_path);
std::optional<ClipLayers> load_clip_layers(const fs::path &clip_path, std::uint64_t frame_count);

// A u16 length and that many bytes at `cursor`; advances the cursor on success.
std::optional<std::string> read_u16_string(std::string_view block, std::size_t &cursor);
std::vector<std::uint64_t> read_u64_table(std::string_view block);
// Inflates the zlib stream stored at `offset` to exactly `expected` bytes; the
// stored length is clamped to the bytes the file holds.
std::optional<std::string> read_inflate_at(const ReadHandle &file, std::uint64_t offset, std::uint64_t stored,
                                           std::uint64_t expected);

// Panel labels: at most the first 64 layer labels; all track names.
std::vector<std::string> layer_labels(const Clip &clip);
std::vector<std::string> track_labels(const Clip &clip);

} // namespace ke::clips
