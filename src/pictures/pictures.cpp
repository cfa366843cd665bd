#include "pictures/pictures.hpp"

#include <gif_lib.h>
#include <turbojpeg.h>
#include <webp/decode.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>

namespace ke {
namespace {

enum class Format { Png, Jpeg, Gif, Bmp, Webp };

std::optional<Format> sniff(std::string_view b) {
  if (b.starts_with("\x89PNG\r\n\x1a\n")) return Format::Png;
  if (b.starts_with("\xFF\xD8\xFF")) return Format::Jpeg;
  if (b.starts_with("GIF87a") || b.starts_with("GIF89a")) return Format::Gif;
  if (b.starts_with("BM")) return Format::Bmp;
  if (b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP") return Format::Webp;
  return std::nullopt;
}

const stbi_uc *bytes_of(std::string_view b) { return reinterpret_cast<const stbi_uc *>(b.data()); }

bool too_large(int w, int h, std::uint64_t frames = 1) {
  return w <= 0 || h <= 0 ||
         std::uint64_t(w) * std::uint64_t(h) * 4 * std::max<std::uint64_t>(frames, 1) > kMaxPictureBytes;
}

std::uint64_t pixels_of(int w, int h) { return std::uint64_t(std::max(w, 0)) * std::uint64_t(std::max(h, 0)); }

Status within_limits(int w, int h, const PictureLimits &limits) {
  if (pixels_of(w, h) * 4 > kMaxPictureBytes || (limits.max_side > 0 && (w > limits.max_side || h > limits.max_side)) ||
      (limits.max_pixels > 0 && pixels_of(w, h) > limits.max_pixels))
    return fail("picture too large: " + std::to_string(w) + "x" + std::to_string(h));
  return {};
}

// A still picture of the pixels, moved in: a braced list would copy them.
DecodedImage still_image(int w, int h, Pixels pixels) {
  DecodedImage image{w, h, {}, {0}};
  image.frames.push_back(std::move(pixels));
  return image;
}

// The size the picture declares: a GIF's logical screen, a WebP's canvas.
std::optional<PictureSize> declared_size(std::string_view b, Format format) {
  int w = 0, h = 0, channels = 0;
  if (format == Format::Webp) {
    if (!WebPGetInfo(reinterpret_cast<const std::uint8_t *>(b.data()), b.size(), &w, &h)) return std::nullopt;
  } else if (!stbi_info_from_memory(bytes_of(b), int(b.size()), &w, &h, &channels)) {
    return std::nullopt;
  }
  return PictureSize{w, h};
}

std::string stb_reason(const char *fallback) {
  const char *reason = stbi_failure_reason();
  return reason ? reason : fallback;
}

// Counts the GIF's images by walking its blocks, without decoding any of them, so
// that the composed frames' size is known before they are allocated. A damaged
// stream counts the images seen up to the damage.
std::uint64_t gif_image_count(std::string_view b) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(b[i]); };
  auto skip_sub_blocks = [&](std::size_t pos) {
    while (pos < b.size()) {
      std::size_t len = byte(pos);
      pos += 1 + len;
      if (len == 0) return pos;
    }
    return b.size();
  };
  if (b.size() < 13) return 0;
  std::size_t pos = 13;
  if (byte(10) & 0x80) pos += 3u << ((byte(10) & 7) + 1);
  std::uint64_t images = 0;
  while (pos < b.size()) {
    std::uint8_t kind = byte(pos);
    if (kind == 0x3B) break;
    if (kind == 0x21) {
      pos = skip_sub_blocks(pos + 2);
    } else if (kind == 0x2C) {
      if (pos + 10 > b.size()) break;
      std::uint8_t packed = byte(pos + 9);
      pos += 10;
      if (packed & 0x80) pos += 3u << ((packed & 7) + 1);
      ++images;
      pos = skip_sub_blocks(pos + 1);
    } else {
      break;
    }
  }
  return images;
}

// The picture's bytes as giflib reads them. giflib asks for exactly what it needs,
// so after an image's descriptor the position is just past its LZW code size.
struct GifSource {
  std::string_view bytes;
  std::size_t at = 0;
  static int read(GifFileType *gif, GifByteType *out, int wanted) {
    auto *source = static_cast<GifSource *>(gif->UserData);
    const std::size_t n = std::min(source->bytes.size() - source->at, std::size_t(std::max(wanted, 0)));
    std::memcpy(out, source->bytes.data() + source->at, n);
    source->at += n;
    return int(n);
  }
  // The image whose descriptor was just read: its LZW code size and data blocks.
  std::string_view image_data() const { return bytes.substr(at - 1); }
};

struct GifDecoderCloser {
  void operator()(GifFileType *gif) const {
    int error = 0;
    if (gif) DGifCloseFile(gif, &error);
  }
};

// giflib draws a code that is not yet in the string table as if it were, so a
// damaged image would read as garbage instead of failing: its codes are checked
// here, up to the one that completes its last pixel. `data` is the LZW code size
// and the data blocks. Gives what is wrong, or nothing.
const char *lzw_damage(std::string_view data, std::uint64_t pixels) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(data[i]); };
  if (data.empty() || byte(0) >= 12) return "an image's code size is out of range";
  const int min_width = byte(0) + 1, clear = 1 << byte(0), end = clear + 1;
  // The length of each code's string: a code adds one pixel to its predecessor's.
  std::array<std::uint16_t, 4096> length{};
  std::fill_n(length.begin(), clear, std::uint16_t(1));
  int width = min_width, next = clear + 2, previous = -1;
  std::size_t pos = 1, block_end = 1;
  std::uint32_t bits = 0;
  int bit_count = 0;
  for (std::uint64_t drawn = 0; drawn < pixels;) {
    while (bit_count < width) {
      if (pos == block_end) {
        if (pos >= data.size()) return "cut short";
        if (byte(pos) == 0) return "an image's data ends before its last pixel";
        block_end = pos + 1 + byte(pos);
        if (block_end > data.size()) return "cut short";
        ++pos;
      }
      bits |= std::uint32_t(byte(pos++)) << bit_count;
      bit_count += 8;
    }
    const int code = int(bits & ((1u << width) - 1));
    bits >>= width;
    bit_count -= width;
    if (code == clear) {
      width = min_width, next = clear + 2, previous = -1;
      continue;
    }
    if (code == end) return "an image's data ends before its last pixel";
    if (code > (previous < 0 ? clear : next)) return "a code not yet in its image's table";
    if (previous >= 0 && next < 4096) length[next++] = std::uint16_t(length[previous] + 1);
    drawn += length[code];
    if (next >= 1 << width && width < 12) ++width;
    previous = code;
  }
  return nullptr;
}

// Draws the image whose descriptor was just read onto the canvas, row by row as
// the stream gives them; false when the stream ends or is damaged before the
// last row.
bool draw_gif_image(GifFileType *gif, const ColorMapObject &map, int transparent, Pixels &canvas) {
  const GifImageDesc &image = gif->Image;
  if (image.Width == 0 || image.Height == 0) {
    // Nothing to draw, but its data still stands between this record and the next.
    int code_size = 0;
    GifByteType *block = nullptr;
    if (DGifGetCode(gif, &code_size, &block) == GIF_ERROR) return false;
    while (block)
      if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
    return true;
  }
  std::array<std::array<std::uint8_t, 4>, 256> colours{};
  for (int i = 0; i < std::min(map.ColorCount, 256); ++i)
    if (i != transparent) colours[i] = {map.Colors[i].Red, map.Colors[i].Green, map.Colors[i].Blue, 255};
  std::vector<GifPixelType> line(std::size_t(image.Width));
  auto row = [&](int y) {
    if (DGifGetLine(gif, line.data(), image.Width) == GIF_ERROR) return false;
    std::uint8_t *out = &canvas[(std::size_t(image.Top + y) * gif->SWidth + image.Left) * 4];
    for (int x = 0; x < image.Width; ++x, out += 4)
      if (colours[line[x]][3]) std::memcpy(out, colours[line[x]].data(), 4);
    return true;
  };
  if (!image.Interlace) {
    for (int y = 0; y < image.Height; ++y)
      if (!row(y)) return false;
    return true;
  }
  static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int y = kStart[pass]; y < image.Height; y += kStep[pass])
      if (!row(y)) return false;
  return true;
}

// The GIF's images composed onto its logical screen one after another, as each
// one's disposal method says; with `first_only` the reading stops after the first
// image, so the stream behind it costs nothing. Damage anywhere in what is read
// fails the whole picture: frames read before it are not the file's picture. The
// caller has checked that the composed frames fit in memory.
Result<DecodedImage> read_gif(std::string_view b, bool first_only) {
  GifSource source{b};
  int error = 0;
  std::unique_ptr<GifFileType, GifDecoderCloser> gif(DGifOpen(&source, &GifSource::read, &error));
  if (!gif) return fail("cannot decode the GIF");
  const int w = gif->SWidth, h = gif->SHeight;
  if (too_large(w, h)) return fail("cannot decode the GIF");
  auto damaged = [&](const char *why) { return fail(std::string("damaged GIF: ") + (why ? why : "unreadable")); };
  auto giflib_error = [&] { return damaged(GifErrorString(gif->Error)); };
  DecodedImage out{w, h, {}, {}};
  Pixels canvas(std::size_t(w) * h * 4, 0), before;
  const GraphicsControlBlock none{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  GraphicsControlBlock control = none;
  // The image last drawn becomes a frame only when another follows, so the
  // canvas of the last one is the last frame itself, not a copy of it.
  std::optional<std::pair<GifImageDesc, int>> drawn; // with its disposal
  auto keep_drawn = [&] {
    out.frames.push_back(canvas);
    const auto &[image, disposal] = *drawn;
    if (disposal == DISPOSE_BACKGROUND) {
      for (int y = image.Top; y < image.Top + image.Height; ++y)
        std::memset(&canvas[(std::size_t(y) * w + image.Left) * 4], 0, std::size_t(image.Width) * 4);
    } else if (disposal == DISPOSE_PREVIOUS) {
      canvas.swap(before);
    }
    drawn.reset();
  };
  for (;;) {
    // A file that ends without its trailer is cut short, as giflib reports it.
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return giflib_error();
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType *block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return giflib_error();
      if (code == GRAPHICS_EXT_FUNC_CODE && (!block || DGifExtensionToGCB(block[0], block + 1, &control) == GIF_ERROR))
        return damaged("a graphic control block of the wrong size");
      while (block)
        if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return giflib_error();
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif.get()) == GIF_ERROR) return giflib_error();
    const GifImageDesc image = gif->Image;
    const ColorMapObject *map = image.ColorMap ? image.ColorMap : gif->SColorMap;
    if (!map) return damaged("an image without colours");
    if (image.Left < 0 || image.Top < 0 || image.Width < 0 || image.Height < 0 || image.Left + image.Width > w ||
        image.Top + image.Height > h)
      return damaged("an image outside the screen");
    if (const char *why = lzw_damage(source.image_data(), pixels_of(image.Width, image.Height))) return damaged(why);
    if (drawn) keep_drawn();
    if (control.DisposalMode == DISPOSE_PREVIOUS) before = canvas;
    if (!draw_gif_image(gif.get(), *map, control.TransparentColor, canvas)) return giflib_error();
    out.frame_ms.push_back(control.DelayTime * 10);
    drawn.emplace(image, control.DisposalMode);
    control = none;
    if (first_only) break;
  }
  if (!drawn) return fail("cannot decode the GIF");
  out.frames.push_back(std::move(canvas));
  return out;
}

Result<DecodedImage> decode_webp(std::string_view b) {
  int w = 0, h = 0;
  auto data = reinterpret_cast<const std::uint8_t *>(b.data());
  if (!WebPGetInfo(data, b.size(), &w, &h) || too_large(w, h)) return fail("cannot decode the WebP picture");
  DecodedImage image = still_image(w, h, Pixels(std::size_t(w) * h * 4));
  if (!WebPDecodeRGBAInto(data, b.size(), image.frames[0].data(), image.frames[0].size(), w * 4))
    return fail("cannot decode the WebP picture");
  return image;
}

Result<DecodedImage> decode_still(std::string_view b) {
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(bytes_of(b), int(b.size()), &w, &h, &channels) || too_large(w, h))
    return fail("cannot decode the picture");
  std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
      stbi_load_from_memory(bytes_of(b), int(b.size()), &w, &h, &channels, 4), &stbi_image_free);
  if (!pixels) return fail(stb_reason("cannot decode the picture"));
  return still_image(w, h, Pixels(pixels.get(), pixels.get() + std::size_t(w) * h * 4));
}

struct GifWriter {
  std::string bytes;
  static int write(GifFileType *gif, const GifByteType *data, int length) {
    static_cast<GifWriter *>(gif->UserData)->bytes.append(reinterpret_cast<const char *>(data), std::size_t(length));
    return length;
  }
};

struct GifCloser {
  void operator()(GifFileType *gif) const {
    int error = 0;
    if (gif) EGifCloseFile(gif, &error);
  }
};

constexpr int kTransparentIndex = 255;

// The frame's palette (up to 255 colours and the transparent entry) and its
// indices. A frame of few colours keeps them exactly; otherwise the median cut
// picks the colours and each is then set to the mean of the pixels it stands for.
Status quantise(const Rgba &picture, std::vector<GifColorType> &palette, std::vector<GifByteType> &indices) {
  const std::size_t n = std::size_t(picture.width) * std::size_t(picture.height);
  palette.assign(256, GifColorType{0, 0, 0});
  indices.assign(n, 0);
  auto opaque = [&](std::size_t i) { return picture.pixels[4 * i + 3] >= 128; };
  auto rgb = [&](std::size_t i) {
    return std::uint32_t(picture.pixels[4 * i]) << 16 | std::uint32_t(picture.pixels[4 * i + 1]) << 8 |
           picture.pixels[4 * i + 2];
  };
  std::map<std::uint32_t, GifByteType> exact;
  for (std::size_t i = 0; i < n && exact.size() <= 255; ++i)
    if (opaque(i)) exact.try_emplace(rgb(i), GifByteType(exact.size()));
  if (exact.size() <= 255) {
    for (const auto &[colour, index] : exact)
      palette[index] = GifColorType{GifByteType(colour >> 16), GifByteType(colour >> 8), GifByteType(colour)};
    for (std::size_t i = 0; i < n; ++i) indices[i] = opaque(i) ? exact[rgb(i)] : kTransparentIndex;
    return {};
  }
  std::vector<GifByteType> r(n), g(n), b(n);
  for (std::size_t i = 0; i < n; ++i) {
    r[i] = picture.pixels[4 * i];
    g[i] = picture.pixels[4 * i + 1];
    b[i] = picture.pixels[4 * i + 2];
  }
  int colours = 255;
  if (GifQuantizeBuffer(unsigned(picture.width), unsigned(picture.height), &colours, r.data(), g.data(), b.data(),
                        indices.data(), palette.data()) != GIF_OK)
    return fail("cannot choose the GIF colours");
  std::vector<std::array<std::uint64_t, 4>> sums(256, {0, 0, 0, 0});
  for (std::size_t i = 0; i < n; ++i) {
    auto &sum = sums[indices[i]];
    sum[0] += r[i], sum[1] += g[i], sum[2] += b[i], ++sum[3];
  }
  for (std::size_t c = 0; c < 255; ++c)
    if (sums[c][3])
      palette[c] = GifColorType{GifByteType(sums[c][0] / sums[c][3]), GifByteType(sums[c][1] / sums[c][3]),
                                GifByteType(sums[c][2] / sums[c][3])};
  for (std::size_t i = 0; i < n; ++i)
    if (!opaque(i)) indices[i] = kTransparentIndex;
  return {};
}

} // namespace

Result<DecodedImage> decode_gif(std::string_view b) {
  if (b.size() > std::size_t(INT32_MAX)) return fail("picture too large");
  if (!b.starts_with("GIF8")) return fail("not a GIF picture");
  auto size = declared_size(b, Format::Gif);
  if (!size) return fail("cannot decode the GIF");
  if (too_large(size->width, size->height, gif_image_count(b))) return fail("the GIF's frames exceed 512 MiB");
  return read_gif(b, false);
}

namespace {

struct Declared {
  Format format;
  PictureSize size;
};

Result<Declared> read_header(std::string_view bytes) {
  if (bytes.size() > std::size_t(INT32_MAX)) return fail("picture too large");
  auto format = sniff(bytes);
  if (!format) return fail("unknown picture format");
  auto size = declared_size(bytes, *format);
  if (!size) return fail("cannot decode the picture");
  return Declared{*format, *size};
}

} // namespace

Result<PictureSize> declared_picture_size(std::string_view bytes) {
  auto header = read_header(bytes);
  if (!header) return fail(std::move(header.error()));
  return header->size;
}

namespace {

// The picture whose header was read and found within the limits.
Result<DecodedImage> decode_declared(std::string_view bytes, const Declared &header, const PictureLimits &limits) {
  const auto [w, h] = header.size;
  switch (header.format) {
  case Format::Webp:
    return decode_webp(bytes);
  case Format::Gif: {
    // The stream is walked once for its images: frames past the budget leave the
    // first one alone.
    const std::uint64_t images = limits.first_frame_only ? 1 : gif_image_count(bytes);
    const bool first_only =
        limits.first_frame_only || (limits.max_pixels > 0 && pixels_of(w, h) * images > limits.max_pixels);
    if (!first_only && too_large(w, h, images)) return fail("the GIF's frames exceed 512 MiB");
    auto gif = read_gif(bytes, first_only);
    if (gif)
      for (int &ms : gif->frame_ms)
        if (ms <= 0) ms = 100;
    return gif;
  }
  default:
    return decode_still(bytes);
  }
}

// The picture's header, refused when it is beyond the limits.
Result<Declared> read_header_within(std::string_view bytes, const PictureLimits &limits) {
  auto header = read_header(bytes);
  if (!header) return fail(std::move(header.error()));
  if (auto ok = within_limits(header->size.width, header->size.height, limits); !ok) return fail(std::move(ok.error()));
  return header;
}

} // namespace

Result<DecodedImage> decode_image(std::string_view bytes, const PictureLimits &limits) {
  auto header = read_header_within(bytes, limits);
  if (!header) return fail(std::move(header.error()));
  return decode_declared(bytes, *header, limits);
}

Result<DecodedImage> decode_first_frame(std::string_view bytes) {
  return decode_image(bytes, {.first_frame_only = true});
}

namespace {

// The size a picture of w x h is drawn at most: shrunk by one factor (aspect kept),
// the largest that brings the longer side to at most `longer` and the shorter to
// at most `shorter`.
PictureSize fitted_size(int w, int h, int longer, int shorter) {
  if (w <= 0 || h <= 0) return {w, h};
  const double factor = std::min({1.0, double(longer) / std::max(w, h), double(shorter) / std::min(w, h)});
  if (factor >= 1.0) return {w, h};
  return {std::max(1, int(std::lround(w * factor))), std::max(1, int(std::lround(h * factor)))};
}

DecodedImage resized_to(DecodedImage image, PictureSize to) {
  if (image.width == to.width && image.height == to.height) return image;
  for (Pixels &frame : image.frames)
    frame = resize_catmull_rom(Rgba{image.width, image.height, std::move(frame)}, to.width, to.height).pixels;
  image.width = to.width;
  image.height = to.height;
  return image;
}

struct TjDestroyer {
  void operator()(void *handle) const { tjDestroy(handle); }
};

// The JPEG at the smallest of the decoder's scales whose result still covers
// `to` on both sides; none when the decoder cannot read it.
std::optional<DecodedImage> decode_jpeg_covering(std::string_view b, PictureSize to) {
  std::unique_ptr<void, TjDestroyer> tj(tjInitDecompress());
  if (!tj) return std::nullopt;
  auto data = reinterpret_cast<const unsigned char *>(b.data());
  int w = 0, h = 0, subsampling = 0, colours = 0;
  if (tjDecompressHeader3(tj.get(), data, b.size(), &w, &h, &subsampling, &colours) != 0) return std::nullopt;
  int count = 0;
  const tjscalingfactor *factors = tjGetScalingFactors(&count);
  tjscalingfactor best{1, 1};
  for (int i = 0; factors && i < count; ++i) {
    const tjscalingfactor f = factors[i];
    if (f.num * best.denom < best.num * f.denom && TJSCALED(w, f) >= to.width && TJSCALED(h, f) >= to.height) best = f;
  }
  const int scaled_w = TJSCALED(w, best), scaled_h = TJSCALED(h, best);
  DecodedImage image = still_image(scaled_w, scaled_h, Pixels(std::size_t(scaled_w) * scaled_h * 4));
  // A warning (a stream cut short) still leaves a whole picture, as the general
  // decoder reads it.
  if (tjDecompress2(tj.get(), data, b.size(), image.frames[0].data(), scaled_w, 0, scaled_h, TJPF_RGBA, 0) != 0 &&
      tjGetErrorCode(tj.get()) == TJERR_FATAL)
    return std::nullopt;
  return image;
}

std::optional<DecodedImage> decode_webp_at(std::string_view b, PictureSize to) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return std::nullopt;
  DecodedImage image = still_image(to.width, to.height, Pixels(std::size_t(to.width) * to.height * 4));
  config.options.use_scaling = 1;
  config.options.scaled_width = to.width;
  config.options.scaled_height = to.height;
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = image.frames[0].data();
  config.output.u.RGBA.stride = to.width * 4;
  config.output.u.RGBA.size = image.frames[0].size();
  const VP8StatusCode status = WebPDecode(reinterpret_cast<const std::uint8_t *>(b.data()), b.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return std::nullopt;
  return image;
}

} // namespace

Result<FittedImage> decode_image_to_fit(std::string_view bytes, const PictureLimits &limits, int longer, int shorter) {
  auto header = read_header_within(bytes, limits);
  if (!header) return fail(std::move(header.error()));
  const PictureSize own = header->size;
  const PictureSize to = fitted_size(own.width, own.height, longer, shorter);
  if (to.width < own.width || to.height < own.height) {
    // What the scaled decoders cannot read (a CMYK JPEG, say) the general one may.
    std::optional<DecodedImage> scaled;
    if (header->format == Format::Jpeg) scaled = decode_jpeg_covering(bytes, to);
    if (header->format == Format::Webp) scaled = decode_webp_at(bytes, to);
    if (scaled) return FittedImage{own, resized_to(std::move(*scaled), to)};
  }
  auto whole = decode_declared(bytes, *header, limits);
  if (!whole) return fail(std::move(whole.error()));
  return FittedImage{own, resized_to(std::move(*whole), to)};
}

Result<std::string> encode_png(const Rgba &picture) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.pixels.size() != std::size_t(picture.width) * std::size_t(picture.height) * 4)
    return fail("no picture to encode");
  std::string out;
  auto sink = [](void *context, void *data, int size) {
    static_cast<std::string *>(context)->append(static_cast<const char *>(data), std::size_t(size));
  };
  if (!stbi_write_png_to_func(sink, &out, picture.width, picture.height, 4, picture.pixels.data(), picture.width * 4))
    return fail("cannot encode the PNG picture");
  return out;
}

Result<std::string> encode_gif(const std::vector<GifFrame> &frames) {
  if (frames.empty() || !frames[0].picture) return fail("no frames to encode");
  const int w = frames[0].picture->width;
  const int h = frames[0].picture->height;
  if (w <= 0 || h <= 0 || w > 65535 || h > 65535) return fail("the GIF's size is out of range");
  GifWriter writer;
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(&writer, &GifWriter::write, &error));
  if (!gif) return fail(std::string("cannot start the GIF: ") + GifErrorString(error));
  EGifSetGifVersion(gif.get(), true);
  if (EGifPutScreenDesc(gif.get(), w, h, 8, 0, nullptr) == GIF_ERROR) return fail("cannot write the GIF");
  // The NETSCAPE2.0 block with a repeat count of 0: the animation loops forever.
  const GifByteType loop[3] = {1, 0, 0};
  if (EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(gif.get(), 11, "NETSCAPE2.0") == GIF_ERROR ||
      EGifPutExtensionBlock(gif.get(), 3, loop) == GIF_ERROR || EGifPutExtensionTrailer(gif.get()) == GIF_ERROR)
    return fail("cannot write the GIF");
  std::vector<GifColorType> palette;
  std::vector<GifByteType> indices;
  for (const GifFrame &frame : frames) {
    const Rgba &p = *frame.picture;
    if (p.width != w || p.height != h || p.pixels.size() != std::size_t(w) * h * 4)
      return fail("GIF frames differ in size");
    if (auto quantised = quantise(p, palette, indices); !quantised) return fail(quantised.error());
    GraphicsControlBlock control{};
    // Each frame replaces the whole picture, so its transparent pixels show nothing
    // of the frame before.
    control.DisposalMode = DISPOSE_BACKGROUND;
    control.UserInputFlag = false;
    control.DelayTime = int(std::min<std::uint64_t>((std::uint64_t(frame.delay_ms) + 5) / 10, 65535));
    control.TransparentColor = kTransparentIndex;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    std::unique_ptr<ColorMapObject, decltype(&GifFreeMapObject)> map(GifMakeMapObject(256, palette.data()),
                                                                     &GifFreeMapObject);
    if (!map || EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_ERROR ||
        EGifPutImageDesc(gif.get(), 0, 0, w, h, false, map.get()) == GIF_ERROR)
      return fail("cannot write the GIF");
    for (int y = 0; y < h; ++y)
      if (EGifPutLine(gif.get(), indices.data() + std::size_t(y) * w, w) == GIF_ERROR)
        return fail("cannot write the GIF");
  }
  GifFileType *raw = gif.release();
  if (EGifCloseFile(raw, &error) == GIF_ERROR)
    return fail(std::string("cannot finish the GIF: ") + GifErrorString(error));
  return std::move(writer.bytes);
}

Rgba resize_catmull_rom(const Rgba &picture, int width, int height) {
  Rgba out{width, height, Pixels(std::size_t(width) * height * 4)};
  stbir_resize_uint8_generic(picture.pixels.data(), picture.width, picture.height, 0, out.pixels.data(), width, height,
                             0, 4, 3, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR, nullptr);
  return out;
}

Rgba resize_nearest(const Rgba &picture, int width, int height) {
  Rgba out{width, height, Pixels(std::size_t(width) * height * 4)};
  for (int y = 0; y < height; ++y) {
    int sy = std::min(int((std::int64_t(y) * 2 + 1) * picture.height / (std::int64_t(height) * 2)), picture.height - 1);
    for (int x = 0; x < width; ++x) {
      int sx = std::min(int((std::int64_t(x) * 2 + 1) * picture.width / (std::int64_t(width) * 2)), picture.width - 1);
      std::memcpy(&out.pixels[(std::size_t(y) * width + x) * 4],
                  &picture.pixels[(std::size_t(sy) * picture.width + sx) * 4], 4);
    }
  }
  return out;
}

} // namespace ke
