#pragma once
// Pictures as straight-alpha RGBA pixels: decoding by content (PNG, JPEG, GIF, BMP,
// WebP), the GIF's frames with their stored delays, encoding as PNG or as a looping
// GIF, and resizing. Every decoder refuses more than 512 MiB of pixels, and a
// picture beyond the caller's limits, by its declared size before it allocates
// anything for it. A picture drawn small can be decoded at about the size drawn.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/pixels.hpp"

namespace ke {

inline constexpr std::uint64_t kMaxPictureBytes = 512ull << 20;

// Pictures from outside (catalogue icons, gallery and description images): no
// real one is larger than this on a side, nor has more pixels than this (64 MiB
// as RGBA; a 4K screenshot has 8.3 million).
inline constexpr int kMaxOutsidePictureSide = 8192;
inline constexpr std::uint64_t kMaxOutsidePicturePixels = 4096 * 4096;

// What a decode may take on besides the 512 MiB of pixels.
struct PictureLimits {
  // Largest width and height; 0: any.
  int max_side = 0;
  // Most pixels, every decoded frame counted; 0: any. An animated picture whose
  // frames together have more gives its first frame alone.
  std::uint64_t max_pixels = 0;
  // Only the first frame of an animated picture is decoded.
  bool first_frame_only = false;
};
inline constexpr PictureLimits kOutsidePicture{.max_side = kMaxOutsidePictureSide,
                                               .max_pixels = kMaxOutsidePicturePixels};
// The user's own pictures (profile pictures, picked or stored, and the pictures of
// imported instances): a 48-megapixel phone photo is an ordinary one, so only the
// 512 MiB of pixels bound them, an animated one's frames counted together.
inline constexpr PictureLimits kOwnPicture{};

// One still RGBA picture, 4 bytes per pixel, rows top to bottom.
struct Rgba {
  int width = 0;
  int height = 0;
  Pixels pixels;
};

// Decoded picture: straight-alpha RGBA frames (one unless animated) with their
// display times.
struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<Pixels> frames;
  std::vector<int> frame_ms;
};

struct PictureSize {
  int width = 0;
  int height = 0;
};
// The size a picture's header declares (a GIF's logical screen, a WebP's canvas),
// read without decoding anything.
Result<PictureSize> declared_picture_size(std::string_view bytes);

// Recognises PNG, JPEG, GIF, BMP and WebP by their content and decodes the whole
// image. A GIF frame without a delay shows for 100 ms. A picture whose declared
// size is beyond the limits is refused ("picture too large: WxH") before anything
// is allocated for it.
// A damaged GIF (cut short, undecodable, an image off its screen) gives nothing;
// where only its first frame is read, only damage up to that frame counts.
Result<DecodedImage> decode_image(std::string_view bytes, const PictureLimits &limits = {});

// The general decoder's single picture: decode_image's first frame, a GIF's read
// alone (so a GIF whose frames together would exceed the limit, or that is damaged
// after its first image, still reads).
Result<DecodedImage> decode_first_frame(std::string_view bytes);

// The frames of a GIF composed as its disposal methods say, each the size of the
// logical screen, with the delays as stored (milliseconds, possibly 0). Damage in
// any frame, or a file that ends without its trailer, gives no frames at all.
Result<DecodedImage> decode_gif(std::string_view bytes);

// A picture decoded for drawing, which needs no more pixels than it shows: its
// own size, and its frames shrunk by one factor (Catmull-Rom, aspect kept), the
// largest that brings the longer side to at most `longer` and the shorter to at
// most `shorter`; a picture within both keeps its size. A JPEG is decoded at the
// smallest of the decoder's scales that still covers that size and a WebP
// straight at it, so a large photo drawn small never has its whole pixels in
// memory; other formats are decoded whole and shrunk. The limits apply to the
// picture's own size.
struct FittedImage {
  PictureSize own;
  DecodedImage image;
};
Result<FittedImage> decode_image_to_fit(std::string_view bytes, const PictureLimits &limits, int longer, int shorter);

// PNG with 8-bit RGBA pixels.
Result<std::string> encode_png(const Rgba &picture);

// An animated GIF that repeats forever; every frame full size at (0, 0) with its
// delay in milliseconds (stored in hundredths). Pixels with alpha below 128 are
// transparent.
struct GifFrame {
  const Rgba *picture = nullptr;
  std::uint32_t delay_ms = 0;
};
Result<std::string> encode_gif(const std::vector<GifFrame> &frames);

// Resized with the Catmull-Rom filter (for shrinking) or by nearest-neighbour
// sampling.
Rgba resize_catmull_rom(const Rgba &picture, int width, int height);
Rgba resize_nearest(const Rgba &picture, int width, int height);

} // namespace ke
