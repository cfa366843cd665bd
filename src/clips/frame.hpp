#pragma once
// Decoded clip pictures: a frame with the hidden overlay layers removed, the JPEG
// coding used by the export, and the thumbnail reduction.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clips/clip.hpp"
#include "core/pixels.hpp"

namespace ke::clips {

using ke::Pixels;

// 8-bit RGBA, premultiplied, rows top to bottom.
struct ClipImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Pixels rgba;
};

// Decoding refuses pictures whose RGBA form would exceed this many bytes.
inline constexpr std::uint64_t kMaxDecodeBytes = 512ull << 20;

Result<ClipImage> decode_clip_frame(const Clip &clip, std::uint64_t index, std::uint64_t hidden_mask);

// A JPEG picture as RGBA (the scene pictures of version 4 layer files).
Result<ClipImage> decode_image_bytes(std::string_view bytes);
// A PNG (by its signature) or JPEG frame as premultiplied RGBA.
Result<ClipImage> decode_frame_bytes(std::string_view bytes);

// The stored bytes of a frame (clamped index); none for an empty frame.
Result<std::optional<std::string>> read_frame_bytes(const Clip &clip, std::uint64_t index);
// Whether the hidden mask can change this frame (the clip has layers for it).
bool removal_applies(const Clip &clip, std::uint64_t index, std::uint64_t hidden_mask);
// A JPEG coded again at `quality` through its own colour planes and subsampling,
// without a round trip through RGB.
Result<std::string> recode_jpeg(std::string_view jpeg, int quality);

// Baseline JPEG of the picture's colour (alpha dropped).
Result<std::string> encode_jpeg(const ClipImage &image, int quality);

// Nearest-neighbour reduction to `width` pixels wide; narrower pictures unchanged.
ClipImage downscale_to_width(const ClipImage &image, std::uint32_t width);

struct LayerPiece {
  std::uint32_t layer = 0;
  std::uint64_t x = 0, y = 0, w = 0, h = 0;
  std::string pixels;
  std::optional<ClipImage> scene;
  std::uint8_t z = 0;
};

struct Covering {
  std::size_t piece;
  float r, g, b, a;
};
// Pieces whose rectangle holds the pixel with a non-zero alpha there, bottom first.
std::vector<Covering> covering_layers(const std::vector<LayerPiece> &pieces, std::uint64_t column, std::uint64_t row);

using ChannelSamples = std::array<std::vector<float>, 3>;
// Per piece the median (upper middle) of each channel's samples, 0 under 20 samples.
std::vector<std::array<float, 3>> layer_color_offsets(std::vector<ChannelSamples> samples);

} // namespace ke::clips
