// The export writer: one pass front to back through an 8 KiB buffer, the two
// unknown sizes patched at the end.
#include "clips/export.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "clips/frame.hpp"
#include "core/job_owner.hpp"
#include "core/text.hpp"
#include "core/workers.hpp"

namespace ke::clips {
namespace {

// Once the written bytes reach this, the export fails before the 32-bit RIFF sizes and index
// offsets could overflow.
constexpr std::uint64_t kSizeGuard = 0xF0000000;
// Export audio is mixed this many sample frames at a time, whatever a frame spans.
constexpr std::uint64_t kMixBlock = 4096;
// Frames coded at once by an export; the game may be running beside it.
constexpr std::size_t kCodingThreads = 4;

// Little-endian, low byte first, as every RIFF field here is written.
void put16(std::string &out, std::uint32_t v) {
  out.push_back(char(v & 0xFF));
  out.push_back(char(v >> 8 & 0xFF));
}
void put32(std::string &out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
// Caps 64-bit counts at the largest 32-bit value. The double overload also turns NaN and negatives
// into 0.
std::uint32_t sat32(std::uint64_t v) { return std::uint32_t(std::min<std::uint64_t>(v, UINT32_MAX)); }
std::uint32_t sat32(double v) {
  if (!(v > 0)) return 0;
  return v >= 4294967295.0 ? UINT32_MAX : std::uint32_t(v);
}

// Produces the id, a 4-byte little-endian size, the data, and a pad byte for odd sizes that the
// size does not count. For example, 5 data bytes give 14 bytes.
std::string chunk(std::string_view id, std::string_view data) {
  std::string out(id);
  put32(out, std::uint32_t(data.size()));
  out.append(data);
  if (data.size() & 1) out.push_back('\0');
  return out;
}

// Buffered output that tracks its own write position.
class AviWriter {
public:
  // Owns `fd` and closes it on destruction unless close() already did.
  explicit AviWriter(int fd) : fd_(fd) { buffer_.reserve(kBuffer); }
  ~AviWriter() {
    if (fd_ >= 0) ::close(fd_);
  }
  std::uint64_t position() const { return position_; }

  Status write(std::string_view bytes) {
    // Counted before buffering, so position() is the file offset the next byte will have;
    // export_clip takes its index offsets from it.
    position_ += bytes.size();
    // A write that would overfill the buffer flushes it first. One at least as large as the buffer
    // then goes straight to the file.
    if (buffer_.size() + bytes.size() > kBuffer) {
      if (auto flushed = flush(); !flushed) return flushed;
      if (bytes.size() >= kBuffer) return write_all(bytes);
    }
    buffer_.append(bytes);
    return {};
  }
  Status flush() {
    auto written = write_all(buffer_);
    buffer_.clear();
    return written;
  }
  // Writes at an absolute offset and bypasses the buffer. export_clip flushes first, so the bytes
  // being patched are already in the file.
  Status patch32(std::uint64_t offset, std::uint32_t value) {
    std::string bytes;
    put32(bytes, value);
    if (::pwrite(fd_, bytes.data(), 4, off_t(offset)) != 4) return fail(os_error("patch"));
    return {};
  }
  Status close() {
    // fd_ becomes -1 so the destructor does not close it a second time.
    int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return fail(os_error("close"));
    return {};
  }

private:
  static constexpr std::size_t kBuffer = 8192;
  Status write_all(std::string_view bytes) {
    // Loops over partial writes and retries a write interrupted by a signal.
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(os_error("write"));
      }
      bytes.remove_prefix(std::size_t(n));
    }
    return {};
  }
  int fd_;
  std::string buffer_;
  std::uint64_t position_ = 0;
};

// One idx1 row: the chunk id, its offset from the movi list's type, and its data size.
struct IndexEntry {
  std::uint32_t id, offset, size;
};

std::string header_list(const Clip &clip, double fps, std::uint64_t frames, std::uint64_t audio_frames, bool audio) {
  std::uint32_t W = clip.width, H = clip.height;
  // Uncompressed 24-bit size of a frame, used as the suggested buffer size.
  std::uint32_t buffer = sat32(std::uint64_t(W) * H * 3);
  std::string avih;
  // Microseconds per frame: 20 fps gives 50000.
  put32(avih, sat32(std::min(std::max(1'000'000.0 / fps, 0.0), 4294967295.0)));
  put32(avih, 0);
  put32(avih, 0);
  put32(avih, 0x10);
  put32(avih, sat32(frames));
  put32(avih, 0);
  // Stream count: video, plus audio when any track is exported.
  put32(avih, audio ? 2 : 1);
  put32(avih, buffer);
  put32(avih, W);
  put32(avih, H);
  avih.append(16, '\0');

  // A 40-byte bitmap header: one plane, 24 bits, MJPG compression, the buffer size as image size.
  std::string vstrf;
  put32(vstrf, 40);
  put32(vstrf, W);
  put32(vstrf, H);
  put16(vstrf, 1);
  put16(vstrf, 24);
  vstrf.append("MJPG");
  put32(vstrf, buffer);
  vstrf.append(16, '\0');
  // The video rate is stored in thousandths against a scale of 1000, so 29.97 fps becomes
  // 29970/1000. It is never below 1.
  double rate = std::clamp(std::round(1000.0 * fps), 1.0, 4294967295.0);
  std::string body = "hdrl" + chunk("avih", avih) +
                     avi_stream_list(W, H, "vids", "MJPG", 1000, std::uint32_t(rate), sat32(frames), 0, vstrf);
  if (audio) {
    // PCM with 2 channels at 48000 Hz: 192000 bytes per second (48000 × 4) and 4-byte frames of
    // 16-bit samples.
    std::string astrf;
    put16(astrf, 1);
    put16(astrf, 2);
    put32(astrf, 48000);
    put32(astrf, 192000);
    put16(astrf, 4);
    put16(astrf, 16);
    put16(astrf, 0);
    // The length in sample frames, cut to its low 32 bits.
    body += avi_stream_list(W, H, "auds", std::string_view("\0\0\0\0", 4), 1, 48000,
                            std::uint32_t(audio_frames & 0xFFFFFFFF), 4, astrf);
  }
  return chunk("LIST", body);
}

// Mixes the unmuted tracks over [a0, a0 + n) and writes them block by block.
Status write_audio(AviWriter &out, const Clip &clip, const std::vector<std::size_t> &tracks, std::uint64_t a0,
                   std::uint64_t n, std::vector<std::int32_t> &mix, std::vector<std::int16_t> &buffer,
                   std::string &bytes) {
  for (std::uint64_t done = 0; done < n; done += kMixBlock) {
    std::uint64_t m = std::min(kMixBlock, n - done);
    // 32-bit sums let several tracks add without wrapping; they are clamped to 16 bits when
    // written.
    mix.assign(2 * m, 0);
    buffer.resize(2 * m);
    for (std::size_t t : tracks) {
      // Reads m stereo frames; a track ending inside the range reads as silence after its end. A
      // read error ends the export.
      auto read = read_track_samples(*clip.tracks, clip.audio_file, t, a0 + done, buffer);
      if (!read) return fail(read.error());
      for (std::size_t i = 0; i < 2 * m; ++i) mix[i] += buffer[i];
    }
    bytes.clear();
    for (std::int32_t v : mix) put16(bytes, std::uint16_t(std::int16_t(std::clamp(v, -32768, 32767))));
    if (auto written = out.write(bytes); !written) return written;
  }
  return {};
}

// A frame as JPEG at quality 95. A recorded JPEG that no hidden layer changes is
// coded again from its own colour planes, which gives the same picture as going
// through RGB at a fraction of the cost.
Result<std::string> export_frame(const Clip &clip, std::uint64_t y, std::uint64_t hidden_mask) {
  // Only frames that a hidden layer alters need a full decode.
  if (!removal_applies(clip, y, hidden_mask)) {
    auto bytes = read_frame_bytes(clip, y);
    if (!bytes) return fail(bytes.error());
    // PNG frames, and frames whose bytes are absent, take the decode path below.
    if (*bytes && !(*bytes)->starts_with("\x89PNG")) return recode_jpeg(**bytes, 95);
  }
  auto picture = decode_clip_frame(clip, y, hidden_mask);
  if (!picture) return fail(picture.error());
  return encode_jpeg(*picture, 95);
}

// Frames first .. first + count - 1 as JPEG, coded on `threads` threads. A frame
// left uncoded by a stop request reads as the cancellation.
std::vector<Result<std::string>> code_frames(const Clip &clip, std::uint64_t first, std::uint64_t count,
                                             std::uint64_t hidden_mask, std::size_t threads) {
  // Prefilled with the cancellation, so a frame skipped after a stop request fails as cancelled.
  std::vector<Result<std::string>> coded(count, fail(Error::cancelled()));
  std::atomic<std::size_t> next{0};
  run_on_threads(threads, [&] {
    // Each thread takes the next unclaimed index, so every frame is coded at most once. Threads
    // stop taking work once a stop is requested.
    for (std::size_t k; (k = next.fetch_add(1)) < coded.size() && !current_job_stop_requested();)
      coded[k] = export_frame(clip, first + k, hidden_mask);
  });
  return coded;
}

} // namespace

std::string avi_stream_list(std::uint32_t width, std::uint32_t height, std::string_view type, std::string_view handler,
                            std::uint32_t scale, std::uint32_t rate, std::uint32_t length, std::uint32_t sample_size,
                            std::string_view format) {
  // Type and handler are cut to four bytes each; rate divided by scale is the stream's units per
  // second.
  std::string strh(type.substr(0, 4));
  strh.append(handler.substr(0, 4));
  put32(strh, 0);
  put32(strh, 0);
  put32(strh, 0);
  put32(strh, scale);
  put32(strh, rate);
  put32(strh, 0);
  put32(strh, length);
  put32(strh, sat32(std::uint64_t(width) * height * 3));
  put32(strh, 0xFFFFFFFF);
  put32(strh, sample_size);
  put32(strh, 0);
  return chunk("LIST", "strl" + chunk("strh", strh) + chunk("strf", format));
}

// Only the first 64 tracks can be exported; tracks past that are never included.
std::vector<std::size_t> unmuted_track_indices(std::size_t track_count, std::uint64_t muted_mask) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < std::min<std::size_t>(track_count, 64); ++i)
    if (!(muted_mask >> i & 1)) out.push_back(i);
  return out;
}

std::uint64_t export_sample_at(std::uint64_t k, double fps) {
  // k = 3 at 20 fps gives 7200. Because both boundaries are rounded the same way, consecutive
  // frames' sample counts add up exactly to the range's count.
  return saturate(std::round(double(k) * 48000.0 / std::max(fps, 0.001)));
}

Status export_clip(const Clip &clip, const fs::path &output, std::uint64_t start, std::uint64_t end,
                   std::uint64_t hidden_mask, std::uint64_t muted_mask, std::atomic<std::uint64_t> &frames_done) {
  // An end past the clip is cut to its frame count; a start at or after the end is an error.
  end = std::min(end, clip.frame_count());
  if (start >= end) return fail("empty range");
  auto tracks = unmuted_track_indices(clip.tracks->size(), muted_mask);
  bool audio = !tracks.empty();
  double fps = std::max(clip.fps, 0.001);
  // A difference of rounded boundaries, equal to the sum of the per-frame counts written below.
  std::uint64_t audio_frames = export_sample_at(end, fps) - export_sample_at(start, fps);
  std::string header = header_list(clip, fps, end - start, audio_frames, audio);
  // Offset of the movi list's type: 12 bytes of RIFF head, the header list, then 8 for "LIST" and
  // its size. Index offsets count from here.
  const std::uint64_t movi = 12 + header.size() + 8;

  // Truncates the empty file that claim_export_path created.
  int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(os_error(output.string()));
  AviWriter out(fd);
  std::string head = "RIFF";
  // The RIFF and movi sizes are unknown until the end, so zeros are written and patched later.
  put32(head, 0);
  head += "AVI ";
  head += header;
  head += "LIST";
  put32(head, 0);
  head += "movi";
  if (auto written = out.write(head); !written) return written;

  std::vector<IndexEntry> index;
  std::vector<std::int32_t> mix;
  std::vector<std::int16_t> samples;
  std::string bytes;
  // Coding the pictures is nearly all of an export's time: a batch of frames is
  // coded on a few threads, then written in order.
  const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kCodingThreads);
  const std::uint64_t batch = 2 * threads;
  std::vector<Result<std::string>> coded;
  for (std::uint64_t y = start; y < end; ++y) {
    const std::uint64_t in_batch = (y - start) % batch;
    // A new batch starts every `batch` frames; the last one may be shorter.
    if (in_batch == 0) coded = code_frames(clip, y, std::min(batch, end - y), hidden_mask, threads);
    const Result<std::string> &jpeg = coded[in_batch];
    // The first failed or cancelled frame ends the export.
    if (!jpeg) return fail(jpeg.error());
    // Offset of the chunk's id relative to the movi type.
    index.push_back({fourcc("00dc"), std::uint32_t(out.position() - movi), std::uint32_t(jpeg->size())});
    if (auto written = out.write(chunk("00dc", *jpeg)); !written) return written;
    if (audio) {
      // At 30 fps each frame gets 1600 sample frames. At a rate that does not divide 48000, the
      // counts vary by frame so the total stays exact.
      std::uint64_t a0 = export_sample_at(y, fps), n = export_sample_at(y + 1, fps) - a0;
      std::uint32_t size = sat32(4 * n);
      index.push_back({fourcc("01wb"), std::uint32_t(out.position() - movi), size});
      std::string chunk_head = "01wb";
      // The header is written on its own because write_audio streams the data after it in blocks.
      // Each stereo 16-bit frame takes 4 bytes.
      put32(chunk_head, size);
      if (auto written = out.write(chunk_head); !written) return written;
      if (auto written = write_audio(out, clip, tracks, a0, n, mix, samples, bytes); !written) return written;
    }
    if (out.position() >= kSizeGuard) return fail("export too large for one AVI file (4 GB)");
    // Quitting the launcher stops a running export; its partial file is removed.
    if (current_job_stop_requested()) return fail(Error::cancelled());
    // Progress for the interface, counted in frames finished.
    frames_done.store(y - start + 1, std::memory_order_relaxed);
  }
  // End of the movi data, taken before idx1 follows it.
  std::uint64_t movie_end = out.position();
  std::string idx1;
  for (const auto &e : index) {
    put32(idx1, e.id);
    put32(idx1, 0x10);
    put32(idx1, e.offset);
    put32(idx1, e.size);
  }
  if (auto written = out.write(chunk("idx1", idx1)); !written) return written;
  // Flushed before patching so the pwrite lands on bytes already in the file.
  if (auto flushed = out.flush(); !flushed) return flushed;
  // RIFF size: everything after the file's first 8 bytes.
  if (auto patched = out.patch32(4, sat32(out.position() - 8)); !patched) return patched;
  // The movi size field sits 4 bytes after the "LIST" that follows the header, and its size counts
  // from the movi type to movie_end.
  if (auto patched = out.patch32(12 + header.size() + 4, sat32(movie_end - movi)); !patched) return patched;
  // A failing close is reported, so an export succeeds only if closing succeeds too.
  return out.close();
}

Result<fs::path> claim_export_path(const fs::path &source) {
  // A source with no file name gives an empty stem, so the names start with "_export".
  std::string stem = source.has_filename() ? text::decode_utf8_lossy(source.stem().string()) : std::string();
  fs::path folder = source.parent_path();
  for (std::uint64_t n = 1;; ++n) {
    std::string name = stem + "_export" + (n == 1 ? std::string() : std::to_string(n)) + ".avi";
    fs::path candidate = folder / name;
    // O_EXCL makes the create fail with EEXIST when the name exists, and the next number is tried.
    // The empty file created here stays as the claim.
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    // Any error other than an existing name ends the search.
    if (errno != EEXIST) return fail(os_error(candidate.string()));
  }
}

ClipExportResult run_clip_export(const fs::path &source, std::uint64_t start, std::uint64_t end,
                                 std::uint64_t hidden_mask, std::uint64_t muted_mask,
                                 std::atomic<std::uint64_t> &frames_done) {
  // No name was claimed, so there is nothing to remove.
  auto output = claim_export_path(source);
  if (!output) return {false, {}, output.error().chain.front()};
  // The clip is opened again here, so the export reads through its own handles.
  auto clip = open_clip(source);
  Status done = clip ? export_clip(*clip, *output, start, end, hidden_mask, muted_mask, frames_done)
                     : Status(std::unexpected(clip.error()));
  if (done) return {true, *output, {}};
  std::error_code ignored;
  // Removes the claimed file, whether partial or empty; a removal error is ignored.
  fs::remove(*output, ignored);
  // Only the first message of the error chain is reported.
  return {false, {}, done.error().chain.front()};
}

} // namespace ke::clips
