// Opening a clip: one pass over the RIFF chunk headers of every segment.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "clips/clip.hpp"
#include "core/text.hpp"

namespace ke::clips {
namespace {

// The indexing reader: positioned reads served from a 65,536-byte window. A miss
// close to the last read refills the window there (runs of small chunks share one
// read); a miss past a larger chunk reads only the header asked for.
class BufferedReader {
public:
  // Only a reference is kept: the handle must outlive the reader.
  explicit BufferedReader(const ReadHandle &file) : file_(file) {}

  Result<std::string> read(std::uint64_t offset, std::uint64_t length) {
    // A hit is served from the window and does not change it.
    if (offset >= start_ && offset + length <= start_ + window_.size()) {
      last_end_ = offset + length;
      return window_.substr(offset - start_, length);
    }
    // Near means at or after the end of the previous read and less than kNear bytes past it: a
    // read ending at 1000 followed by one at 1008 refills the window from 1008. A read going
    // backwards is never near.
    bool near = offset >= last_end_ && offset - last_end_ < kNear;
    last_end_ = offset + length;
    // A far read, or one longer than the window, is read directly and leaves the window as it was.
    if (!near || length > kWindow) return read_at(file_, offset, length);
    auto filled = read_at(file_, offset, kWindow);
    if (!filled) return filled;
    window_ = std::move(*filled);
    start_ = offset;
    // Close to the end of the file the window holds fewer bytes than asked for, so the result is
    // cut to what it has.
    return window_.substr(0, std::min<std::uint64_t>(length, window_.size()));
  }

private:
  static constexpr std::uint64_t kWindow = 65536;
  // Above this gap one header read is cheaper than refilling the window.
  static constexpr std::uint64_t kNear = 4096;
  const ReadHandle &file_;
  std::string window_;
  std::uint64_t start_ = 0;
  std::uint64_t last_end_ = 0;
};

struct StreamDescription {
  std::string name;
  std::uint32_t type = 0, scale = 0, rate = 0;
  std::uint16_t format = 0, channels = 0, bits = 0;
};

struct Index {
  std::vector<StreamDescription> streams;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> frames;
  std::map<std::uint32_t, std::vector<std::pair<std::uint64_t, std::uint32_t>>> audio;
  double fps = 20.0;
  std::uint32_t usec_per_frame = 0, width = 0, height = 0;
  bool header_seen = false;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

StreamDescription read_stream_list(std::string_view data) {
  StreamDescription d;
  for (auto [id, body] : read_sub_chunks(data)) {
    // The ids are read little-endian, so the low 24 bits are the first three characters; only the
    // "str" family of sub-chunks passes.
    if ((id & 0xFFFFFF) != (fourcc("strh") & 0xFFFFFF)) continue;
    if (id == fourcc("strh")) {
      // A body too short for these offsets reads as 0.
      d.type = le32(body, 0);
      d.scale = le32(body, 20);
      d.rate = le32(body, 24);
    } else if (id == fourcc("strf") && d.type == fourcc("auds")) {
      d.format = le16(body, 0);
      d.channels = le16(body, 2);
      d.bits = le16(body, 14);
    } else if (id == fourcc("strn")) {
      // The name ends at its first NUL, is decoded lossily and trimmed.
      std::string_view raw = body.substr(0, body.find('\0'));
      d.name = std::string(text::trim_unicode_space(text::decode_utf8_lossy(raw)));
    }
  }
  return d;
}

void read_header_list(std::string_view body, Index &ix) {
  std::vector<StreamDescription> streams;
  for (auto [id, data] : read_sub_chunks(body)) {
    if (id == fourcc("avih")) {
      ix.usec_per_frame = le32(data, 0);
      ix.width = le32(data, 32);
      ix.height = le32(data, 36);
    } else if (id == fourcc("LIST") && data.size() >= 4 && data.starts_with("strl")) {
      streams.push_back(read_stream_list(data.substr(4)));
    }
  }
  ix.streams = std::move(streams);
  // Marks the header as read, so walk_segments reads no later hdrl list.
  ix.header_seen = true;
  // The stream's rate over scale wins over the frame time of avih: 50,000 µs gives 20 fps, and
  // rate 30000 over scale 1001 then gives about 29.97.
  if (ix.usec_per_frame != 0) ix.fps = 1'000'000.0 / ix.usec_per_frame;
  auto video = std::ranges::find(ix.streams, fourcc("vids"), &StreamDescription::type);
  if (video != ix.streams.end() && video->scale != 0 && video->rate != 0)
    ix.fps = double(video->rate) / double(video->scale);
}

std::uint32_t video_stream(const Index &ix) {
  auto video = std::ranges::find(ix.streams, fourcc("vids"), &StreamDescription::type);
  // Without a video stream, stream 0 is taken as the video.
  return video == ix.streams.end() ? 0 : std::uint32_t(video - ix.streams.begin());
}

Status scan_movie(BufferedReader &in, std::uint64_t q, std::uint64_t end, std::uint64_t file_length, Index &ix) {
  std::uint32_t v = video_stream(ix);
  while (q + 8 <= end) {
    auto head = in.read(q, 8);
    if (!head) return fail(head.error());
    // A header cut short at the end of the file reads as size 0.
    std::uint32_t size = head->size() >= 8 ? le32(*head, 4) : 0;
    std::uint64_t d = q + 8;
    // A chunk claiming more than the file holds ends the scan; what was indexed up to there is
    // kept.
    if (d + size > file_length) break;
    std::string id = head->substr(0, 4);
    id.resize(4, '\0');
    if (id == "LIST") {
      // A LIST inside movi is entered: only its 12-byte header is skipped, and its chunks are
      // scanned as if they were siblings.
      q += 12;
      continue;
    }
    if (is_digit(id[0]) && is_digit(id[1])) {
      // The stream number is the two leading digits: "01wb" is stream 1.
      std::uint32_t n = std::uint32_t(id[0] - '0') * 10 + std::uint32_t(id[1] - '0');
      // Frames with zero size are kept here; open_clip later repeats the previous picture for
      // them.
      if (id[2] == 'd' && (id[3] == 'c' || id[3] == 'b') && n == v) {
        ix.frames.emplace_back(d, size);
      } else if (id[2] == 'w' && id[3] == 'b' && size > 0) {
        ix.audio[n].emplace_back(d, size);
      }
    }
    // Chunk bodies are padded to an even length.
    q = d + size + (size & 1);
  }
  return {};
}

Status walk_segments(const ReadHandle &file, std::uint64_t length, Index &ix) {
  BufferedReader in(file);
  std::uint64_t s = 0;
  while (s + 12 <= length) {
    auto head = in.read(s, 12);
    if (!head) return fail(head.error());
    // The walk stops at the first segment that is not RIFF "AVI " or "AVIX"; whatever follows is
    // ignored.
    if (head->size() < 12 || !head->starts_with("RIFF") || head->substr(8, 3) != "AVI" ||
        ((*head)[11] != ' ' && (*head)[11] != 'X'))
      break;
    std::uint32_t size = le32(*head, 4);
    // A segment size below 4 runs to the end of the file; any other size is clipped to the file.
    std::uint64_t end = size < 4 ? length : std::min(s + 8 + size, length);
    std::uint64_t p = s + 12;
    while (p + 8 <= end) {
      // Twelve bytes are read so that a LIST's type comes with its header.
      auto chunk = in.read(p, 12);
      if (!chunk) return fail(chunk.error());
      std::uint64_t next = p + 8;
      if (chunk->size() >= 8) {
        std::uint32_t csize = le32(*chunk, 4);
        std::uint64_t chunk_end = p + 8 + std::uint64_t(csize);
        next = chunk_end + (csize & 1);
        bool is_short = csize < 4;
        // The header list body is capped at 1 MiB.
        std::uint64_t body_length = is_short ? 0 : std::min<std::uint64_t>(csize - 4, 1'048'576);
        if (chunk->size() >= 12 && chunk->starts_with("LIST")) {
          std::string_view type = std::string_view(*chunk).substr(8, 4);
          if (type == "hdrl" && !ix.header_seen) {
            auto body = in.read(p + 12, body_length);
            if (!body) return fail(body.error());
            read_header_list(*body, ix);
          } else if (type == "movi") {
            // A movi list scans to its own end, unless its size is short or overruns the segment;
            // then it scans to the segment's end and the segment's walk ends with it.
            std::uint64_t scan_end = (is_short || next > end) ? end : chunk_end;
            if (auto scanned = scan_movie(in, p + 12, scan_end, length, ix); !scanned) return scanned;
            if (scan_end == end) break;
          }
        }
      }
      p = next;
    }
    // The next segment starts on an even offset.
    s = end + (end & 1);
  }
  return {};
}

TrackList build_tracks(Index &ix) {
  auto tracks = std::make_shared<std::vector<AudioTrack>>();
  for (std::uint32_t i = 0; i < ix.streams.size(); ++i) {
    const auto &d = ix.streams[i];
    // Only 16-bit PCM (format 1) or extensible (0xFFFE) streams with at least one channel become
    // tracks, so a track's position in the list need not equal its stream number.
    if (d.type != fourcc("auds") || d.bits != 16 || (d.format != 1 && d.format != 0xFFFE) || d.channels < 1) continue;
    AudioTrack t;
    t.channels = d.channels;
    // Looking up a stream with no chunks creates an empty list for it, giving a track of zero
    // frames.
    t.chunks = std::move(ix.audio[i]);
    std::uint64_t sum = 0;
    for (auto [offset, size] : t.chunks) {
      t.chunk_starts.push_back(sum);
      // chunk_starts are running totals in sample frames: a stereo chunk of 4096 bytes holds 1024
      // frames.
      sum += size / (2u * d.channels);
    }
    t.total_frames = sum;
    // An unnamed track is named by its position among kept tracks: the second kept one is "#2".
    t.name = d.name.empty() ? "#" + std::to_string(tracks->size() + 1) : d.name;
    tracks->push_back(std::move(t));
  }
  return tracks;
}

} // namespace

Error os_error(std::string_view what) { return Error::msg(std::string(what) + ": " + std::strerror(errno)); }

ReadHandle &ReadHandle::operator=(ReadHandle &&other) noexcept {
  if (this != &other) {
    // The handle being assigned to closes its own descriptor first.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

ReadHandle::~ReadHandle() {
  if (fd_ >= 0) ::close(fd_);
}

Result<ReadHandle> ReadHandle::open(const fs::path &path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(os_error(path.string()));
  return ReadHandle(fd);
}

Result<std::uint64_t> ReadHandle::length() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return fail(os_error("stat"));
  return std::uint64_t(st.st_size);
}

Result<std::string> read_at(const ReadHandle &handle, std::uint64_t offset, std::uint64_t length) {
  // Offsets that an off_t cannot hold give an empty result.
  if (offset > std::uint64_t(INT64_MAX)) return std::string();
  // A length from outside data never sizes an allocation beyond the file's end.
  std::uint64_t have = length;
  // Only reads over 64 KiB ask for the file length; smaller ones allocate what was asked and are
  // cut to what was read.
  if (length > 65536) {
    auto file_length = handle.length();
    if (!file_length) return fail(file_length.error());
    have = offset >= *file_length ? 0 : std::min(length, *file_length - offset);
  }
  std::string out(have, '\0');
  std::uint64_t got = 0;
  // pread may return less than asked: the loop retries after EINTR and stops at the end of the
  // file, giving a short result.
  while (got < have) {
    ssize_t n = ::pread(handle.fd(), out.data() + got, have - got, off_t(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error("read"));
    }
    if (n == 0) break;
    got += std::uint64_t(n);
  }
  out.resize(got);
  return out;
}

std::uint64_t saturate(double v) {
  // The negated test also sends NaN to 0.
  if (!(v > 0)) return 0;
  // This constant rounds to 2^64 as a double, so every value at or above 2^64 saturates.
  if (v >= 18446744073709551615.0) return UINT64_MAX;
  return std::uint64_t(v);
}

std::uint16_t le16(std::string_view b, std::size_t at) {
  // Reads past the end give 0 instead of failing, so short bodies simply read as zeros.
  if (at > b.size() || b.size() - at < 2) return 0;
  return std::uint16_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
}

std::uint32_t le32(std::string_view b, std::size_t at) {
  if (at > b.size() || b.size() - at < 4) return 0;
  return std::uint32_t(le16(b, at)) | std::uint32_t(le16(b, at + 2)) << 16;
}

std::uint64_t le64(std::string_view b, std::size_t at) {
  if (at > b.size() || b.size() - at < 8) return 0;
  return std::uint64_t(le32(b, at)) | std::uint64_t(le32(b, at + 4)) << 32;
}

std::vector<std::pair<std::uint32_t, std::string_view>> read_sub_chunks(std::string_view data) {
  std::vector<std::pair<std::uint32_t, std::string_view>> out;
  std::uint64_t p = 0;
  while (p + 8 <= data.size()) {
    std::uint32_t size = le32(data, p + 4);
    // substr cuts a body whose size overruns the data to what remains, and the loop then ends.
    out.emplace_back(le32(data, p), data.substr(p + 8, size));
    p += 8 + std::uint64_t(size) + (size & 1);
  }
  return out;
}

double Clip::duration() const { return double(frame_count()) / std::max(fps, 0.001); }

Result<Clip> open_clip(const fs::path &path) {
  auto file = ReadHandle::open(path);
  if (!file) return fail(file.error());
  auto length = file->length();
  if (!length) return fail(length.error());
  auto head = read_at(*file, 0, 12);
  if (!head) return fail(head.error());
  // The first segment must be "AVI " exactly; only later segments may be "AVIX".
  if (head->size() < 12 || !head->starts_with("RIFF") || head->substr(8, 4) != "AVI ") return fail("not an AVI");

  Index ix;
  if (auto walked = walk_segments(*file, *length, ix); !walked) return fail(walked.error());
  // Width and height come only from avih, so a clip without one is refused.
  if (ix.width == 0 || ix.height == 0) return fail("incomplete clip");
  if (ix.frames.empty()) return fail("clip has no frames");

  Clip clip;
  clip.path = path;
  clip.fps = ix.fps;
  clip.width = ix.width;
  clip.height = ix.height;
  std::pair<std::uint64_t, std::uint32_t> last{0, 0};
  // A zero-size entry repeats the last nonzero frame's offset and size; entries before any data
  // get offset 0 and size 0.
  for (auto frame : ix.frames) {
    if (frame.second != 0) last = frame;
    clip.frame_offsets.push_back(last.first);
    clip.frame_sizes.push_back(last.second);
  }
  clip.tracks = build_tracks(ix);
  auto audio = ReadHandle::open(path);
  if (!audio) return fail(audio.error());
  clip.audio_file = std::move(*audio);
  clip.layers = load_clip_layers(path, clip.frame_count());
  clip.file = std::move(*file);
  return clip;
}

Result<std::uint64_t> read_track_samples(const std::vector<AudioTrack> &tracks, const ReadHandle &file,
                                         std::size_t track, std::uint64_t start, std::span<std::int16_t> out) {
  // The buffer is zeroed first so whatever is not filled plays as silence; the result counts
  // stereo frames written.
  std::ranges::fill(out, std::int16_t(0));
  if (track >= tracks.size() || out.size() < 2) return 0;
  const AudioTrack &t = tracks[track];
  std::uint64_t c = 2ull * t.channels;
  std::uint64_t room = out.size() / 2, written = 0, a = start;
  while (true) {
    if (a >= t.total_frames) return written;
    // chunk_starts begins at 0 and a is below total_frames, so the chunk before the upper bound
    // holds frame a.
    auto it = std::ranges::upper_bound(t.chunk_starts, a);
    std::size_t j = std::size_t(it - t.chunk_starts.begin()) - 1;
    auto [offset, size] = t.chunks[j];
    std::uint64_t m = t.chunk_starts[j];
    // A read stops at the buffer's room or the chunk's end: a chunk starting at frame 1000 with
    // 1024 frames, read from 1500, gives at most 524.
    std::uint64_t want = std::min(room - written, m + size / c - a);
    auto bytes = read_at(file, offset + (a - m) * c, want * c);
    if (!bytes) return fail(bytes.error());
    std::uint64_t got = bytes->size() / c;
    for (std::uint64_t i = 0; i < got; ++i) {
      auto left = std::int16_t(le16(*bytes, i * c));
      // Mono is copied to both sides; channels past the second are skipped.
      auto right = t.channels >= 2 ? std::int16_t(le16(*bytes, i * c + 2)) : left;
      out[2 * (written + i)] = left;
      out[2 * (written + i) + 1] = right;
    }
    written += got;
    // A short read means the file ended early, so no further chunk is tried.
    if (got < want) return written;
    a += got;
    if (written >= room) return written;
  }
}

std::vector<std::string> layer_labels(const Clip &clip) {
  std::vector<std::string> out;
  if (!clip.layers) return out;
  for (const auto &layer : clip.layers->layers) {
    // At most 64 labels are kept, one per bit of the player's 64-bit hidden-layer mask.
    if (out.size() == 64) break;
    out.push_back(layer.label);
  }
  return out;
}

std::vector<std::string> track_labels(const Clip &clip) {
  std::vector<std::string> out;
  // open_clip always sets the track list, so it can be dereferenced here.
  for (const auto &t : *clip.tracks) out.push_back(t.name);
  return out;
}

} // namespace ke::clips
