// Pictures at the limits of pictures from outside, each decoded in a process of
// its own within those limits, as a web picture is (its first frame) and with every
// frame: hostile ones of a few dozen bytes whose header declares 8192 x 8192
// pixels, real ones of 8192 x 8192, pictures just within the pixel budget (4096 x
// 4096), an animated GIF whose frames together are past it, and a 4K screenshot.
// The yardstick: a process that writes the pixels of one picture at the budget
// (64 MiB) once, the least such a picture costs.
//
// Goal: each picture refused or decoded in under a second.

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "core/pixels.hpp"
#include "game_files/bench_mirror.hpp"
#include "pictures/pictures.hpp"
#include "support/temp_dir.hpp"
#include "support/test_pictures.hpp"

namespace ke {
namespace {

using test::PictureFormat;

// The child's side: the picture in the file decoded, or the pixels written.
int child(const std::string &mode, const std::string &file) {
  if (mode == "--fill") {
    Pixels pixels(kMaxOutsidePicturePixels * 4);
    std::memset(pixels.data(), 0x5A, pixels.size());
    std::printf("%d\n", pixels[pixels.size() / 2]);
    return 0;
  }
  PictureLimits limits = kOutsidePicture;
  limits.first_frame_only = mode == "--first-frame";
  auto image = decode_image(test::read_text(file), limits);
  if (image)
    std::printf("%dx%d, %zu frame%s", image->width, image->height, image->frames.size(),
                image->frames.size() == 1 ? "" : "s");
  else
    std::printf("refused: %s", image.error().to_string().c_str());
  return 0;
}

struct Case {
  std::string what;
  std::string bytes;
};

std::string figures(const bench_mirror::MeasuredRun &run) {
  char line[96];
  std::snprintf(line, sizeof line, "%6.3f s %6.3f s cpu %6.1f MiB", run.seconds, run.cpu_seconds,
                double(run.peak_kib) / 1024);
  return line;
}

} // namespace
} // namespace ke

int main(int argc, char **argv) {
  using namespace ke;
  const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe");
  if (argc == 3) return child(argv[1], argv[2]);
  if (argc == 2 && std::string(argv[1]) == "--fill") return child(argv[1], "");

  const Case cases[] = {
      {"GIF, 35 bytes, screen 8192 x 8192", test::gif_of_tiny_frames(8192, 8192, 1)},
      {"WebP declaring 8192 x 8192", test::picture_declaring(PictureFormat::Webp, 8192, 8192)},
      {"JPEG declaring 8192 x 8192", test::picture_declaring(PictureFormat::Jpeg, 8192, 8192)},
      {"PNG, real, 8192 x 8192", test::picture_of(PictureFormat::Png, 8192, 8192)},
      {"GIF, 35 bytes, screen 4096 x 4096", test::gif_of_tiny_frames(4096, 4096, 1)},
      {"WebP declaring 4096 x 4096", test::picture_declaring(PictureFormat::Webp, 4096, 4096)},
      {"JPEG declaring 4096 x 4096", test::picture_declaring(PictureFormat::Jpeg, 4096, 4096)},
      {"PNG, real, 4096 x 4096", test::picture_of(PictureFormat::Png, 4096, 4096)},
      {"JPEG, real, 4096 x 4096", test::picture_of(PictureFormat::Jpeg, 4096, 4096)},
      {"WebP, real, 4096 x 4096", test::picture_of(PictureFormat::Webp, 4096, 4096)},
      {"GIF, 3 frames of 4096 x 2048", test::gif_of_tiny_frames(4096, 2048, 3)},
      {"PNG, real, 3840 x 2160 (4K)", test::picture_of(PictureFormat::Png, 3840, 2160)},
  };
  const test::TempDir scratch;
  auto fill = bench_mirror::measured_run(self, {"--fill"});
  if (!fill) {
    std::cerr << fill.error().to_string() << "\n";
    return 1;
  }
  std::printf("%-36s %s\n\n", "yardstick: 64 MiB of pixels written", figures(*fill).c_str());
  std::printf("%-36s %-58s %s\n", "picture", "first frame (web picture)", "every frame");
  int n = 0;
  for (const Case &c : cases) {
    const std::filesystem::path file = scratch.path() / std::to_string(n++);
    test::write_text(file, c.bytes);
    std::printf("%-36s", c.what.c_str());
    for (const char *mode : {"--first-frame", "--every-frame"}) {
      auto run = bench_mirror::measured_run(self, {mode, file.string()});
      if (!run) {
        std::cerr << run.error().to_string() << "\n";
        return 1;
      }
      std::printf(" %-30s %s", run->output.c_str(), figures(*run).c_str());
    }
    std::printf("\n");
  }
  std::printf("goal: each picture refused or decoded in under a second\n");
  return 0;
}
