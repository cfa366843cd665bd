// Which pictures are capes, and how a picture of the cape's front alone becomes a
// full cape texture.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "wardrobe/wardrobe.hpp"

namespace ke {
namespace {

bool full_texture(int w, int h) { return h > 0 && w == 2 * h && w <= 4096; }
bool front_only(int w, int h) { return w > 0 && h == 2 * w; }

int cape_scale(int front_height) {
  float s = std::round(float(front_height) * 0.0625f);
  return std::clamp(int(s), 1, 64);
}

void place(Rgba &target, const Rgba &piece, int left, int top) {
  for (int y = 0; y < piece.height; ++y) {
    int ty = top + y;
    if (ty < 0 || ty >= target.height) continue;
    for (int x = 0; x < piece.width; ++x) {
      int tx = left + x;
      if (tx < 0 || tx >= target.width) continue;
      std::memcpy(&target.pixels[(std::size_t(ty) * target.width + tx) * 4],
                  &piece.pixels[(std::size_t(y) * piece.width + x) * 4], 4);
    }
  }
}

Rgba crop(const Rgba &p, int left, int top, int w, int h) {
  Rgba out{w, h, Pixels(std::size_t(w) * h * 4)};
  for (int y = 0; y < h; ++y)
    std::memcpy(&out.pixels[std::size_t(y) * w * 4], &p.pixels[(std::size_t(top + y) * p.width + left) * 4],
                std::size_t(w) * 4);
  return out;
}

// The converted texture of every frame together must stay within the picture
// memory limit, like any decoded picture.
bool conversion_fits(int front_height, std::size_t frames) {
  std::uint64_t s = std::uint64_t(cape_scale(front_height));
  return 64 * s * 32 * s * 4 * std::max<std::uint64_t>(frames, 1) <= kMaxPictureBytes;
}

} // namespace

Rgba cape_from_front_image(const Rgba &front) {
  const int s = cape_scale(front.height);
  Rgba f = 16 * s < front.height ? resize_catmull_rom(front, 10 * s, 16 * s) : resize_nearest(front, 10 * s, 16 * s);
  Rgba texture{64 * s, 32 * s, Pixels(std::size_t(64 * s) * 32 * s * 4, 0)};
  place(texture, f, s, s);
  Rgba inside = f;
  for (std::size_t i = 0; i < inside.pixels.size(); i += 4)
    for (std::size_t c = 0; c < 3; ++c)
      inside.pixels[i + c] = std::uint8_t(std::clamp(float(inside.pixels[i + c]) * 0.6f, 0.0f, 255.0f));
  place(texture, inside, 12 * s, s);
  place(texture, resize_nearest(crop(f, 0, 0, 1, 16 * s), s, 16 * s), 0, s);
  place(texture, resize_nearest(crop(f, 10 * s - 1, 0, 1, 16 * s), s, 16 * s), 11 * s, s);
  place(texture, resize_nearest(crop(f, 0, 0, 10 * s, 1), 10 * s, s), s, 0);
  place(texture, resize_nearest(crop(f, 0, 16 * s - 1, 10 * s, 1), 10 * s, s), 11 * s, 0);
  return texture;
}

std::optional<std::string> load_cape_image(std::string_view bytes) {
  // Every frame of a GIF is the size of its screen, so the header tells the kind of
  // any cape picture: one of neither kind is refused undecoded.
  auto declared = declared_picture_size(bytes);
  if (!declared || !(full_texture(declared->width, declared->height) || front_only(declared->width, declared->height)))
    return std::nullopt;
  if (bytes.starts_with("GIF8")) {
    auto frames = decode_gif_frames(bytes);
    if (!frames) {
      // The general decoder may still read a full texture from it; a front needs
      // every frame for its conversion, so it is refused.
      auto first = decode_first_frame(bytes);
      if (first && full_texture(first->width, first->height)) return std::string(bytes);
      return std::nullopt;
    }
    if (frames->empty()) return std::nullopt;
    if (std::ranges::all_of(*frames,
                            [](const GifFrameSeconds &f) { return full_texture(f.picture.width, f.picture.height); }))
      return std::string(bytes);
    for (const GifFrameSeconds &f : *frames)
      if (!front_only(f.picture.width, f.picture.height)) return std::nullopt;
    if (!conversion_fits((*frames)[0].picture.height, frames->size())) return std::nullopt;
    std::vector<Rgba> textures;
    std::vector<GifFrame> out;
    textures.reserve(frames->size());
    for (const GifFrameSeconds &f : *frames) {
      textures.push_back(cape_from_front_image(f.picture));
      double ms = std::round(f.delay * 1000.0);
      out.push_back({&textures.back(), std::uint32_t(std::clamp(ms, 0.0, 4294967295.0))});
    }
    auto encoded = encode_gif(out);
    if (!encoded) return std::nullopt;
    return std::move(*encoded);
  }

  auto decoded = decode_first_frame(bytes);
  if (!decoded) return std::nullopt;
  if (full_texture(decoded->width, decoded->height)) return std::string(bytes);
  if (!front_only(decoded->width, decoded->height)) return std::nullopt;
  auto png = encode_png(cape_from_front_image(Rgba{decoded->width, decoded->height, std::move(decoded->frames[0])}));
  if (!png) return std::nullopt;
  return std::move(*png);
}

} // namespace ke
