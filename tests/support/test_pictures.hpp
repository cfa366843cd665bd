#pragma once
// Pictures of each format that the picture decoder reads, built in the test: real
// ones of a given size, hostile ones of one pixel whose header declares another
// size, GIFs whose tiny frames each compose to the whole screen, and a small
// animated GIF damaged in each way a broken download or a faulty encoder leaves one.

#include <string>
#include <vector>

namespace ke::test {

enum class PictureFormat { Png, Jpeg, Gif, Webp };
inline constexpr PictureFormat kPictureFormats[] = {PictureFormat::Png, PictureFormat::Jpeg, PictureFormat::Gif,
                                                    PictureFormat::Webp};

std::string format_name(PictureFormat format);

// A real picture of the format and size, of one colour.
std::string picture_of(PictureFormat format, int width, int height);

// A picture of 1 x 1 whose header declares another size, as a hostile file does:
// a few dozen bytes that claim hundreds of megabytes of pixels.
std::string picture_declaring(PictureFormat format, int width, int height);

// A GIF of a w x h screen holding `frames` images of one pixel each, in colour
// (200, 100, 51): every composed frame is as large as the screen, from a few bytes.
std::string gif_of_tiny_frames(int w, int h, int frames);

// A cape's front as a user draws one: 20 x 40, three frames of different colours.
std::string three_frame_front_gif();

// three_frame_front_gif damaged in one way each.
struct DamagedGif {
  std::string what;
  std::string bytes;
  bool first_frame_reads = false; // the damage lies behind the first image
};
std::vector<DamagedGif> damaged_front_gifs();

} // namespace ke::test
