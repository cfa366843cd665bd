// The layer file beside a clip: its header and frame table, read when the clip
// opens; any problem means the clip has no layers.
#include <zlib.h>

#include <algorithm>

#include "clips/clip.hpp"
#include "core/text.hpp"

namespace ke::clips {

// Example: clips/clip_1.avi gives clips/clip_1.layers.
fs::path layer_file_path(const fs::path &clip_path) {
  fs::path p = clip_path;
  return p.replace_extension("layers");
}

// Reads a le16 length and then that many bytes, decoded leniently as UTF-8. The bounds are checked
// against the remaining size so nothing overflows. The cursor moves only on success.
std::optional<std::string> read_u16_string(std::string_view block, std::size_t &cursor) {
  if (cursor > block.size() || block.size() - cursor < 2) return std::nullopt;
  std::size_t n = le16(block, cursor);
  if (block.size() - cursor - 2 < n) return std::nullopt;
  std::string out = text::decode_utf8_lossy(block.substr(cursor + 2, n));
  cursor += 2 + n;
  return out;
}

// Trailing bytes that cannot make a whole 8-byte entry are ignored.
std::vector<std::uint64_t> read_u64_table(std::string_view block) {
  std::vector<std::uint64_t> out;
  out.reserve(block.size() / 8);
  for (std::size_t at = 0; at + 8 <= block.size(); at += 8) out.push_back(le64(block, at));
  return out;
}

// Succeeds only when exactly `expected` bytes come out. A stream that ends early fails, and
// compressed data past that point is ignored. Output is requested in chunks of at most UINT32_MAX,
// since zlib counts in uInt.
std::optional<std::string> read_inflate_at(const ReadHandle &file, std::uint64_t offset, std::uint64_t stored,
                                           std::uint64_t expected) {
  // read_at clamps the stored length to what the file holds before allocating.
  auto bytes = read_at(file, offset, stored);
  if (!bytes) return std::nullopt;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  std::string out(expected, '\0');
  z.next_in = reinterpret_cast<Bytef *>(bytes->data());
  z.avail_in = uInt(std::min<std::uint64_t>(bytes->size(), UINT32_MAX));
  std::uint64_t produced = 0;
  int rc = Z_OK;
  while (produced < expected) {
    z.next_out = reinterpret_cast<Bytef *>(out.data() + produced);
    z.avail_out = uInt(std::min<std::uint64_t>(expected - produced, UINT32_MAX));
    uInt before = z.avail_out;
    rc = inflate(&z, Z_NO_FLUSH);
    produced += before - z.avail_out;
    if (rc != Z_OK) break;
  }
  inflateEnd(&z);
  if (produced < expected) return std::nullopt;
  if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return std::nullopt;
  return out;
}

// Layout: the last 12 bytes hold the frame table's le64 offset and a 4-byte tag. The header, read
// up to the table or 8192 bytes, holds a tag, the version at 4, the frame count at 8 (which must
// match the clip), the layer count at 20, and the layers' id and label strings from 24. Any
// mismatch or short read means no layers.
std::optional<ClipLayers> load_clip_layers(const fs::path &clip_path, std::uint64_t frame_count) {
  auto file = ReadHandle::open(layer_file_path(clip_path));
  if (!file) return std::nullopt;
  auto length = file->length();
  if (!length || *length < 40) return std::nullopt;
  auto trailer = read_at(*file, *length - 12, 12);
  if (!trailer || trailer->size() < 12 || trailer->substr(8) != "TMCE") return std::nullopt;
  std::uint64_t table = le64(*trailer, 0);
  auto header = read_at(*file, 0, std::min<std::uint64_t>(table, 8192));
  if (!header || header->size() < 8 || !header->starts_with("TMCL")) return std::nullopt;
  std::uint32_t version = le32(*header, 4);
  if (version != 4 && version != 5) return std::nullopt;
  if (le32(*header, 8) != frame_count) return std::nullopt;
  std::uint32_t layer_count = le32(*header, 20);
  ClipLayers layers;
  std::size_t cursor = 24;
  for (std::uint32_t i = 0; i < layer_count; ++i) {
    auto id = read_u16_string(*header, cursor);
    if (!id) return std::nullopt;
    auto label = read_u16_string(*header, cursor);
    if (!label) return std::nullopt;
    layers.layers.push_back({std::move(*id), std::move(*label)});
  }
  auto offsets = read_at(*file, table, frame_count * 8);
  // The table must hold a le64 offset for every frame; decode_clip_frame indexes it by frame.
  if (!offsets || offsets->size() < frame_count * 8) return std::nullopt;
  layers.frame_offsets = read_u64_table(*offsets);
  layers.file = std::move(*file);
  layers.version = version;
  return layers;
}

} // namespace ke::clips
