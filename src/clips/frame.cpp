// Frame pictures: decoding (PNG or JPEG), the two layer-removal methods and the
// JPEG coding of the export.
#include "clips/frame.hpp"

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include <stb_image.h>

namespace ke::clips {
namespace {

// Lets a unique_ptr release a libjpeg-turbo handle through tjDestroy, so each thread's handle is
// destroyed when that thread ends.
struct TjDeleter {
  void operator()(void *h) const { tjDestroy(h); }
};
using TjHandle = std::unique_ptr<void, TjDeleter>;

// One decompressor and one compressor per thread, made on first use.
tjhandle decompressor() {
  // A thread_local is initialised once per thread; if tjInitDecompress returns null, that thread
  // keeps a null handle for good, and callers must check for it.
  thread_local TjHandle handle(tjInitDecompress());
  return handle.get();
}
tjhandle compressor() {
  thread_local TjHandle handle(tjInitCompress());
  return handle.get();
}

// Both sides must be non-zero, and the RGBA size w·h·4 must stay within kMaxDecodeBytes. The
// UINT32_MAX bounds keep w·h from overflowing 64 bits. Example: 8192×8192 is 67,108,864 pixels,
// under the 134,217,728 that 512 MiB / 4 allows; 16384×16384 is refused.
bool fits_decode_limit(std::uint64_t w, std::uint64_t h) {
  return w > 0 && h > 0 && w <= UINT32_MAX && h <= UINT32_MAX && w * h <= kMaxDecodeBytes / 4;
}

// Reads only the header first, so the size limit is checked before the RGBA buffer is allocated.
// Rows are packed at w·4 bytes (pitch 0). TJPF_RGBA sets alpha to 255, so the result is already
// premultiplied.
Result<ClipImage> decode_jpeg(std::string_view bytes) {
  tjhandle tj = decompressor();
  if (!tj) return fail("JPEG decoder unavailable");
  auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
  int w = 0, h = 0, sub = 0, space = 0;
  if (tjDecompressHeader3(tj, data, bytes.size(), &w, &h, &sub, &space) != 0)
    return fail(std::string("JPEG: ") + tjGetErrorStr2(tj));
  if (!fits_decode_limit(std::uint64_t(w), std::uint64_t(h))) return fail("JPEG: picture too large");
  ClipImage img{std::uint32_t(w), std::uint32_t(h), Pixels(std::size_t(w) * h * 4)};
  // Plain chroma upsampling (as video decoders output it) costs a fraction of the smoothed one.
  if (tjDecompress2(tj, data, bytes.size(), img.rgba.data(), w, 0, h, TJPF_RGBA, TJFLAG_FASTUPSAMPLE) != 0 &&
      tjGetErrorCode(tj) == TJERR_FATAL)
    return fail(std::string("JPEG: ") + tjGetErrorStr2(tj));
  // A non-fatal decoder error, such as a warning for a damaged stream, still returns the decoded
  // picture; only TJERR_FATAL fails.
  return img;
}

Result<ClipImage> decode_png(std::string_view bytes) {
  auto *data = reinterpret_cast<const stbi_uc *>(bytes.data());
  int w = 0, h = 0, n = 0;
  // stbi_info checks the header and size before any pixels are decoded, just as decode_jpeg does.
  if (!stbi_info_from_memory(data, int(bytes.size()), &w, &h, &n)) return fail("PNG: not a picture");
  if (!fits_decode_limit(std::uint64_t(w), std::uint64_t(h))) return fail("PNG: picture too large");
  // Asks for 4 channels whatever the PNG stores; the buffer goes back to stb through
  // stbi_image_free.
  std::unique_ptr<stbi_uc, void (*)(void *)> pixels(stbi_load_from_memory(data, int(bytes.size()), &w, &h, &n, 4),
                                                    stbi_image_free);
  if (!pixels) return fail(std::string("PNG: ") + stbi_failure_reason());
  ClipImage img{std::uint32_t(w), std::uint32_t(h), {}};
  img.rgba.assign(pixels.get(), pixels.get() + std::size_t(w) * h * 4);
  // Converts stb's straight alpha to the premultiplied form ClipImage holds, rounding to nearest.
  // Example: colour 200 at alpha 128 gives (25600 + 127) / 255 = 100. Opaque pixels are skipped
  // because they would not change.
  for (std::size_t i = 0; i < img.rgba.size(); i += 4) {
    unsigned a = img.rgba[i + 3];
    if (a == 255) continue;
    for (int c = 0; c < 3; ++c) img.rgba[i + c] = std::uint8_t((img.rgba[i + c] * a + 127) / 255);
  }
  return img;
}

// Bit `layer` of the mask marks a hidden layer. Layers 64 and up can never be hidden, and the
// bound check also keeps the shift below 64. Example: layer 3 with mask 0b1000 is hidden.
bool hidden(std::uint32_t layer, std::uint64_t mask) { return layer < 64 && (mask >> layer & 1); }

// The stored pixels of a piece, w × h × `per_pixel` bytes; a piece too large to
// decode counts as a failed inflate.
std::optional<std::string> inflate_piece(const ReadHandle &file, std::uint64_t offset, std::uint64_t stored,
                                         std::uint64_t w, std::uint64_t h, std::uint64_t per_pixel) {
  // The limit always uses 4 bytes per pixel, even for 3-byte scene pieces, so a piece's scene and
  // its overlay pass or fail the check together.
  if (w * h * 4 > kMaxDecodeBytes) return std::nullopt;
  return read_inflate_at(file, offset, stored, w * h * per_pixel);
}

// Layer index and rectangle, common to both record versions.
LayerPiece piece_head(std::string_view head) {
  // Reads the five le16 fields at byte offsets 0, 2, 4, 6 and 8. Version-specific fields begin at
  // byte 10.
  LayerPiece p;
  p.layer = le16(head, 0);
  p.x = le16(head, 2);
  p.y = le16(head, 4);
  p.w = le16(head, 6);
  p.h = le16(head, 8);
  return p;
}

// The part of a piece that lies inside the frame, as counts of rows and columns.
struct Region {
  std::uint64_t rows, cols;
};
Region clipped(const LayerPiece &p, const ClipImage &frame) {
  std::uint64_t W = frame.width, H = frame.height;
  // A piece that starts at or past the frame edge gets 0. Example: frame width 100, x 90, w 20
  // gives min(20, 10) = 10 columns.
  return {std::min(p.h, p.y < H ? H - p.y : 0), std::min(p.w, p.x < W ? W - p.x : 0)};
}

// Version 5 record: a 15-byte head (rectangle, z at byte 10, n1 as le32 at byte 11), n1 bytes of
// deflated RGBA overlay, n2 as le32, then n2 bytes of deflated RGB scene. Nothing is written to
// the frame until every head is read and every scene is inflated, so any read or inflate failure
// before that returns with the frame untouched.
void remove_v5(ClipImage &frame, const ClipLayers &layers, std::uint64_t block, std::uint32_t count,
               std::uint64_t mask) {
  struct Record {
    std::uint64_t p1, n1, p2, n2;
    LayerPiece piece;
  };
  std::vector<Record> records;
  // Skips the 4-byte record count that decode_clip_frame has already read.
  std::uint64_t r = block + 4;
  for (std::uint32_t i = 0; i < count; ++i) {
    auto head = read_at(layers.file, r, 15);
    if (!head || head->size() < 15) return;
    std::uint64_t n1 = le32(*head, 11);
    auto n2_bytes = read_at(layers.file, r + 15 + n1, 4);
    if (!n2_bytes || n2_bytes->size() < 4) return;
    std::uint64_t n2 = le32(*n2_bytes, 0);
    // p1 is the overlay data just after the head; p2 also skips the 4-byte n2 field that follows
    // the overlay.
    Record rec{r + 15, n1, r + 19 + n1, n2, piece_head(*head)};
    rec.piece.z = std::uint8_t((*head)[10]);
    records.push_back(std::move(rec));
    // Example: n1 = 100 and n2 = 50 put the next record 169 bytes further on.
    r += 19 + n1 + n2;
  }
  // With no hidden layer in this frame, the decoded picture is already right.
  if (std::ranges::none_of(records, [&](const Record &rec) { return hidden(rec.piece.layer, mask); })) return;
  std::vector<std::string> scenes;
  // Every record's scene is inflated, visible layers' too, because step one below overwrites every
  // rectangle.
  for (const auto &rec : records) {
    auto scene = inflate_piece(layers.file, rec.p2, rec.n2, rec.piece.w, rec.piece.h, 3);
    if (!scene) return;
    scenes.push_back(std::move(*scene));
  }
  // Hidden overlays are never inflated, since they are not drawn again.
  for (auto &rec : records) {
    if (hidden(rec.piece.layer, mask)) continue;
    auto pixels = inflate_piece(layers.file, rec.p1, rec.n1, rec.piece.w, rec.piece.h, 4);
    if (!pixels) return;
    rec.piece.pixels = std::move(*pixels);
  }
  std::uint64_t W = frame.width;
  // Step one: each record's rectangle is overwritten with its opaque scene. This removes visible
  // overlays as well as hidden ones; the visible ones are drawn back next.
  for (std::size_t i = 0; i < records.size(); ++i) {
    const LayerPiece &p = records[i].piece;
    Region reg = clipped(p, frame);
    for (std::uint64_t row = 0; row < reg.rows; ++row)
      for (std::uint64_t col = 0; col < reg.cols; ++col) {
        const char *s = scenes[i].data() + (row * p.w + col) * 3;
        std::uint8_t *d = frame.rgba.data() + ((p.y + row) * W + p.x + col) * 4;
        d[0] = std::uint8_t(s[0]), d[1] = std::uint8_t(s[1]), d[2] = std::uint8_t(s[2]), d[3] = 255;
      }
  }
  std::vector<const LayerPiece *> visible;
  for (const auto &rec : records)
    if (!hidden(rec.piece.layer, mask)) visible.push_back(&rec.piece);
  // Step two draws visible overlays from low z to high. A stable sort keeps file order among equal
  // z.
  std::ranges::stable_sort(visible, {}, [](const LayerPiece *p) { return p->z; });
  for (const LayerPiece *p : visible) {
    Region reg = clipped(*p, frame);
    for (std::uint64_t row = 0; row < reg.rows; ++row)
      for (std::uint64_t col = 0; col < reg.cols; ++col) {
        auto *s = reinterpret_cast<const std::uint8_t *>(p->pixels.data()) + (row * p->w + col) * 4;
        std::uint8_t *d = frame.rgba.data() + ((p->y + row) * W + p->x + col) * 4;
        unsigned a = s[3];
        // Premultiplied "over": dest·(255−a)/255 + src, capped at 255. Example: dest 200 under src
        // 100 with alpha 128 gives (25400 + 127) / 255 = 100, plus 100, = 200.
        for (int c = 0; c < 3; ++c) d[c] = std::uint8_t(std::min(255u, (d[c] * (255 - a) + 127) / 255 + s[c]));
        d[3] = 255;
      }
  }
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Version 4 record: a 14-byte head (rectangle, n1 as le32 at byte 10), n1 bytes of deflated RGBA
// overlay, n2 as le32, then n2 bytes of JPEG scene. The colour under hidden overlays is rebuilt
// from the frame itself, helped by the scenes. A piece whose overlay fails to inflate is dropped
// while parsing goes on, and only hidden pieces get a scene.
void remove_v4(ClipImage &frame, const ClipLayers &layers, std::uint64_t block, std::uint32_t count,
               std::uint64_t mask) {
  std::vector<LayerPiece> pieces;
  std::uint64_t r = block + 4;
  for (std::uint32_t i = 0; i < count; ++i) {
    auto head = read_at(layers.file, r, 14);
    if (!head || head->size() < 14) return;
    std::uint64_t n1 = le32(*head, 10);
    auto n2_bytes = read_at(layers.file, r + 14 + n1, 4);
    if (!n2_bytes) return;
    // A short read at the end of the file counts as n2 = 0 instead of ending the parse.
    std::uint64_t n2 = n2_bytes->size() < 4 ? 0 : le32(*n2_bytes, 0);
    LayerPiece p = piece_head(*head);
    auto pixels = inflate_piece(layers.file, r + 14, n1, p.w, p.h, 4);
    if (pixels) {
      p.pixels = std::move(*pixels);
      if (hidden(p.layer, mask)) {
        auto jpeg = read_at(layers.file, r + 18 + n1, n2);
        if (jpeg) {
          // A scene that cannot be decoded leaves `scene` empty. Such a piece can still be
          // un-blended but never takes scene colours.
          if (auto scene = decode_image_bytes(*jpeg)) p.scene = std::move(*scene);
        }
      }
      pieces.push_back(std::move(p));
    }
    // Next record: 14-byte head + n1 + 4-byte n2 field + n2.
    r += 18 + n1 + n2;
  }
  if (std::ranges::none_of(pieces, [&](const LayerPiece &p) { return hidden(p.layer, mask); })) return;

  const std::uint64_t W = frame.width, H = frame.height;
  std::uint64_t left = UINT64_MAX, top = UINT64_MAX, right = 0, bottom = 0;
  for (const auto &p : pieces) {
    if (!hidden(p.layer, mask)) continue;
    left = std::min(left, p.x);
    top = std::min(top, p.y);
    right = std::max(right, std::min(p.x + p.w, W));
    bottom = std::max(bottom, std::min(p.y + p.h, H));
  }
  if (top >= bottom || left >= right) return;
  const std::uint64_t bw = right - left, bh = bottom - top;
  constexpr std::size_t kNone = SIZE_MAX;
  // Per-pixel state within the box: 0 = no hidden piece covers it (left as decoded); 1 = colour
  // estimated by un-blending; 2 = stopped by an overlay too opaque to undo; 3 = colour settled
  // from the scene or from neighbours.
  std::vector<std::uint8_t> state(bw * bh, 0);
  std::vector<std::array<float, 3>> colour(bw * bh, {0, 0, 0});
  std::vector<std::size_t> top_piece(bw * bh, kNone);
  std::vector<float> maxalpha(bw * bh, 0);
  auto at = [&](std::uint64_t col, std::uint64_t row) { return (row - top) * bw + (col - left); };
  auto pixel = [&](std::uint64_t col, std::uint64_t row) { return frame.rgba.data() + (row * W + col) * 4; };

  for (std::uint64_t row = top; row < bottom; ++row)
    for (std::uint64_t col = left; col < right; ++col) {
      // `cover` lists pieces bottom first, so the reverse search finds the topmost hidden one.
      // That piece's scene is used later.
      auto cover = covering_layers(pieces, col, row);
      auto topmost = std::find_if(cover.rbegin(), cover.rend(),
                                  [&](const Covering &c) { return hidden(pieces[c.piece].layer, mask); });
      if (topmost == cover.rend()) continue;
      std::size_t k = at(col, row);
      top_piece[k] = topmost->piece;
      // maxalpha counts every covering overlay, visible ones too.
      for (const auto &c : cover) maxalpha[k] = std::max(maxalpha[k], c.a);
      const std::uint8_t *px = pixel(col, row);
      std::array<float, 3> c{px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f};
      state[k] = 1;
      // Undoes overlays from the top down, visible ones included, by inverting premultiplied
      // "over": c = (c − src)/(1 − a). Example: c 0.6, src 0.2, a 0.5 gives 0.8. An overlay with
      // alpha above 0.6 stops the walk and leaves state 2, so the divisor never drops below 0.4.
      for (auto e = cover.rbegin(); e != cover.rend(); ++e) {
        if (e->a > 0.6f) {
          state[k] = 2;
          break;
        }
        float rgb[3] = {e->r, e->g, e->b};
        for (int ch = 0; ch < 3; ++ch) c[ch] = clamp01((c[ch] - rgb[ch]) / (1 - e->a));
      }
      colour[k] = c;
    }

  // For each hidden piece with a scene, collects frame-minus-scene differences at pixels of its
  // rectangle that no overlay covers. Their medians give a per-piece colour shift between scene
  // and frame.
  std::vector<ChannelSamples> samples(pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const LayerPiece &p = pieces[i];
    if (!hidden(p.layer, mask) || !p.scene) continue;
    Region reg = clipped(p, frame);
    for (std::uint64_t row = p.y; row < p.y + reg.rows; ++row)
      for (std::uint64_t col = p.x; col < p.x + reg.cols; ++col) {
        if (!covering_layers(pieces, col, row).empty()) continue;
        // A scene smaller than its rectangle gives no samples past its edge.
        if (col - p.x >= p.scene->width || row - p.y >= p.scene->height) continue;
        const std::uint8_t *f = pixel(col, row);
        const std::uint8_t *s = p.scene->rgba.data() + ((row - p.y) * p.scene->width + (col - p.x)) * 4;
        for (int ch = 0; ch < 3; ++ch) samples[i][ch].push_back(f[ch] / 255.0f - s[ch] / 255.0f);
      }
  }
  auto offsets = layer_color_offsets(std::move(samples));

  for (std::uint64_t row = top; row < bottom; ++row)
    for (std::uint64_t col = left; col < right; ++col) {
      std::size_t k = at(col, row);
      if (state[k] == 0) continue;
      // A non-zero state means the pixel had a hidden cover, so top_piece[k] is set.
      const LayerPiece &p = pieces[top_piece[k]];
      // Pixels outside the scene keep their un-blended estimate, or stay 2 and wait for the
      // neighbour fill.
      if (!p.scene || col - p.x >= p.scene->width || row - p.y >= p.scene->height) continue;
      const std::uint8_t *sp = p.scene->rgba.data() + ((row - p.y) * p.scene->width + (col - p.x)) * 4;
      std::array<float, 3> s;
      float diff = 0;
      for (int ch = 0; ch < 3; ++ch) {
        s[ch] = clamp01(sp[ch] / 255.0f + offsets[top_piece[k]][ch]);
        diff = std::max(diff, std::abs(colour[k][ch] - s[ch]));
      }
      // The shifted scene colour wins when un-blending stopped, when any overlay here was over 0.3
      // alpha, or when the estimate is within 0.14 of the scene in every channel. Example:
      // estimate 0.50 against scene 0.60 differs by 0.10, so the scene is taken.
      if (state[k] == 2 || maxalpha[k] > 0.3f || diff <= 0.14f) {
        colour[k] = s;
        state[k] = 3;
      }
    }

  // Up to six passes give each remaining state-2 pixel the mean of its settled 8-neighbours.
  // Results are gathered first and applied after each pass, so a pass reads only earlier values
  // and the filled area grows by one ring per pass. Pixels still at 2 afterwards keep the decoded
  // frame colour.
  for (int pass = 0; pass < 6; ++pass) {
    std::vector<std::pair<std::size_t, std::array<float, 3>>> found;
    for (std::uint64_t row = top; row < bottom; ++row)
      for (std::uint64_t col = left; col < right; ++col) {
        if (state[at(col, row)] != 2) continue;
        std::array<float, 3> sum{0, 0, 0};
        int n = 0;
        // bottom − 1 and right − 1 cannot underflow, since the box was checked to be non-empty.
        for (std::uint64_t nr = (row > top ? row - 1 : row); nr <= std::min(row + 1, bottom - 1); ++nr)
          for (std::uint64_t nc = (col > left ? col - 1 : col); nc <= std::min(col + 1, right - 1); ++nc) {
            std::size_t nk = at(nc, nr);
            if (state[nk] != 1 && state[nk] != 3) continue;
            for (int ch = 0; ch < 3; ++ch) sum[ch] += colour[nk][ch];
            ++n;
          }
        if (n == 0) continue;
        for (auto &v : sum) v /= float(n);
        found.emplace_back(at(col, row), sum);
      }
    if (found.empty()) break;
    for (auto &[k, c] : found) {
      colour[k] = c;
      state[k] = 3;
    }
  }

  // Final step: visible overlays go back over each settled colour in file order (not by z), and
  // the result is written to the frame as opaque.
  for (std::uint64_t row = top; row < bottom; ++row)
    for (std::uint64_t col = left; col < right; ++col) {
      std::size_t k = at(col, row);
      if (state[k] != 1 && state[k] != 3) continue;
      std::array<float, 3> c = colour[k];
      for (const auto &p : pieces) {
        if (hidden(p.layer, mask) || col < p.x || col >= p.x + p.w || row < p.y || row >= p.y + p.h) continue;
        auto *s = reinterpret_cast<const std::uint8_t *>(p.pixels.data()) + ((row - p.y) * p.w + (col - p.x)) * 4;
        if (s[3] == 0) continue;
        for (int ch = 0; ch < 3; ++ch) c[ch] = c[ch] * (1 - s[3] / 255.0f) + s[ch] / 255.0f;
      }
      std::uint8_t *px = pixel(col, row);
      // Rounds to nearest and clamps, because the added overlay colour can push a channel past 1.
      for (int ch = 0; ch < 3; ++ch) px[ch] = std::uint8_t(std::clamp(std::round(255.0f * c[ch]), 0.0f, 255.0f));
      px[3] = 255;
    }
}

} // namespace

// Scene pictures are taken to be JPEG with no signature check, unlike decode_frame_bytes.
Result<ClipImage> decode_image_bytes(std::string_view bytes) { return decode_jpeg(bytes); }

Result<ClipImage> decode_frame_bytes(std::string_view bytes) {
  // A PNG is recognised only by this leading signature; anything else goes to the JPEG decoder.
  if (bytes.starts_with("\x89PNG")) return decode_png(bytes);
  return decode_jpeg(bytes);
}

bool removal_applies(const Clip &clip, std::uint64_t index, std::uint64_t mask) {
  // Clamps the index to the last frame, as read_frame_bytes and decode_clip_frame do, so all three
  // refer to the same frame. A mask of 0 hides nothing.
  std::uint64_t i = std::min<std::uint64_t>(index, clip.frame_count() - 1);
  return mask != 0 && clip.layers && i < clip.layers->frame_offsets.size();
}

// Decompresses to planar YUV with rows padded to 4 bytes, keeping the header's subsampling, then
// compresses those planes at the new quality. The thread_local plane buffer is reused from call to
// call. The compressor allocates `coded` itself, so it is freed on failure too.
Result<std::string> recode_jpeg(std::string_view jpeg, int quality) {
  tjhandle tj = decompressor();
  tjhandle out = compressor();
  if (!tj || !out) return fail("JPEG coder unavailable");
  auto *data = reinterpret_cast<const unsigned char *>(jpeg.data());
  int w = 0, h = 0, sub = 0, space = 0;
  if (tjDecompressHeader3(tj, data, jpeg.size(), &w, &h, &sub, &space) != 0)
    return fail(std::string("JPEG: ") + tjGetErrorStr2(tj));
  if (!fits_decode_limit(std::uint64_t(w), std::uint64_t(h))) return fail("JPEG: picture too large");
  thread_local std::vector<unsigned char> planes;
  planes.resize(tjBufSizeYUV2(w, 4, h, sub));
  // As in decode_jpeg, non-fatal decoder errors are tolerated.
  if (tjDecompressToYUV2(tj, data, jpeg.size(), planes.data(), w, 4, h, 0) != 0 && tjGetErrorCode(tj) == TJERR_FATAL)
    return fail(std::string("JPEG: ") + tjGetErrorStr2(tj));
  unsigned char *coded = nullptr;
  unsigned long size = 0;
  if (tjCompressFromYUV(out, planes.data(), w, 4, h, sub, &coded, &size, quality, 0) != 0) {
    std::string message = std::string("JPEG: ") + tjGetErrorStr2(out);
    tjFree(coded);
    return fail(message);
  }
  std::string bytes(reinterpret_cast<const char *>(coded), size);
  tjFree(coded);
  return bytes;
}

Result<std::optional<std::string>> read_frame_bytes(const Clip &clip, std::uint64_t index) {
  std::uint64_t i = std::min<std::uint64_t>(index, clip.frame_count() - 1);
  // A stored size of 0 means an empty frame: an empty optional, not an error.
  if (clip.frame_sizes[i] == 0) return std::optional<std::string>();
  auto bytes = read_at(clip.file, clip.frame_offsets[i], clip.frame_sizes[i]);
  if (!bytes) return fail(bytes.error());
  return std::optional<std::string>(std::move(*bytes));
}

Result<ClipImage> decode_clip_frame(const Clip &clip, std::uint64_t index, std::uint64_t mask) {
  std::uint64_t i = std::min<std::uint64_t>(index, clip.frame_count() - 1);
  auto bytes = read_frame_bytes(clip, i);
  if (!bytes) return fail(bytes.error());
  // An empty frame becomes opaque black at the clip's header size, still subject to the decode
  // limit.
  if (!*bytes) {
    // The header's size is outside data: the black picture obeys the decode limit.
    if (!fits_decode_limit(clip.width, clip.height)) return fail("frame too large");
    ClipImage black{clip.width, clip.height, Pixels(std::size_t(clip.width) * clip.height * 4, 0)};
    // Alpha is every fourth byte, starting at byte 3; colour stays 0.
    for (std::size_t p = 3; p < black.rgba.size(); p += 4) black.rgba[p] = 255;
    return black;
  }
  auto frame = decode_frame_bytes(**bytes);
  if (!frame) return frame;
  // Any failure from here on returns the frame as decoded rather than an error.
  if (!removal_applies(clip, i, mask)) return frame;
  const ClipLayers &layers = *clip.layers;
  std::uint64_t block = layers.frame_offsets[i];
  auto count_bytes = read_at(layers.file, block, 4);
  if (!count_bytes) return frame;
  // A short read gives 0 records, and either removal then returns at once because no record is
  // hidden.
  std::uint32_t count = count_bytes->size() < 4 ? 0 : le32(*count_bytes, 0);
  // load_clip_layers only accepts versions 4 and 5.
  if (layers.version < 5)
    remove_v4(*frame, layers, block, count, mask);
  else
    remove_v5(*frame, layers, block, count, mask);
  return frame;
}

// File order, which the header documents as bottom first. Colours stay premultiplied, scaled to
// 0..1; zero-alpha pixels are left out, so an empty result means no overlay touches the pixel.
std::vector<Covering> covering_layers(const std::vector<LayerPiece> &pieces, std::uint64_t column, std::uint64_t row) {
  std::vector<Covering> out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const LayerPiece &p = pieces[i];
    if (column < p.x || column >= p.x + p.w || row < p.y || row >= p.y + p.h) continue;
    auto *s = reinterpret_cast<const std::uint8_t *>(p.pixels.data()) + ((row - p.y) * p.w + (column - p.x)) * 4;
    if (s[3] == 0) continue;
    out.push_back({i, s[0] / 255.0f, s[1] / 255.0f, s[2] / 255.0f, s[3] / 255.0f});
  }
  return out;
}

// Takes the samples by value because nth_element reorders them. nth_element puts the element of
// sorted rank size/2 at mid, the upper middle for even counts. Example: 20 samples yield rank 10.
std::vector<std::array<float, 3>> layer_color_offsets(std::vector<ChannelSamples> samples) {
  std::vector<std::array<float, 3>> out;
  for (auto &piece : samples) {
    std::array<float, 3> offset{0, 0, 0};
    for (int ch = 0; ch < 3; ++ch) {
      auto &list = piece[ch];
      if (list.size() < 20) continue;
      auto mid = list.begin() + std::ptrdiff_t(list.size() / 2);
      std::ranges::nth_element(list, mid);
      offset[ch] = *mid;
    }
    out.push_back(offset);
  }
  return out;
}

Result<std::string> encode_jpeg(const ClipImage &image, int quality) {
  tjhandle tj = compressor();
  if (!tj) return fail("JPEG encoder unavailable");
  unsigned char *out = nullptr;
  unsigned long size = 0;
  // TJPF_RGBX ignores the fourth byte, and the premultiplied colour is coded as it stands. Chroma
  // is subsampled 4:2:0, and rows are packed (pitch 0).
  if (tjCompress2(tj, image.rgba.data(), int(image.width), 0, int(image.height), TJPF_RGBX, &out, &size, TJSAMP_420,
                  quality, 0) != 0) {
    std::string message = std::string("JPEG: ") + tjGetErrorStr2(tj);
    tjFree(out);
    return fail(message);
  }
  std::string bytes(reinterpret_cast<const char *>(out), size);
  tjFree(out);
  return bytes;
}

// Height is scaled by the same ratio and truncated; a very wide picture can round down to 0 rows.
// Each output pixel copies the source pixel at floor(size·i/out). Example: 1920×1080 to width 480
// gives 270 rows, and output x 1 samples source x 4.
ClipImage downscale_to_width(const ClipImage &image, std::uint32_t width) {
  if (width >= image.width) return image;
  ClipImage out;
  out.width = width;
  out.height = std::uint32_t(std::uint64_t(width) * image.height / image.width);
  out.rgba.resize(std::size_t(out.width) * out.height * 4);
  for (std::uint64_t y = 0; y < out.height; ++y)
    for (std::uint64_t x = 0; x < out.width; ++x) {
      std::uint64_t sy = image.height * y / out.height, sx = image.width * x / out.width;
      std::copy_n(image.rgba.data() + (sy * image.width + sx) * 4, 4, out.rgba.data() + (y * out.width + x) * 4);
    }
  return out;
}

} // namespace ke::clips
