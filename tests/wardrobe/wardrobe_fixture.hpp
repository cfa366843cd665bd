#pragma once
// Pictures made in the test and a fresh data folder with English texts; textures
// are stand-ins that remember their names.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "i18n/i18n.hpp"
#include "pictures/pictures.hpp"
#include "support/temp_dir.hpp"
#include "support/test_pictures.hpp"
#include "wardrobe/wardrobe.hpp"

namespace ke::test {

inline Rgba solid(int w, int h, std::array<std::uint8_t, 4> px = {200, 100, 51, 255}) {
  Rgba out{w, h, {}};
  out.pixels.reserve(std::size_t(w) * h * 4);
  for (int i = 0; i < w * h; ++i) out.pixels.insert(out.pixels.end(), px.begin(), px.end());
  return out;
}

inline std::string png(int w, int h, std::array<std::uint8_t, 4> px = {200, 100, 51, 255}) {
  return *encode_png(solid(w, h, px));
}

// An animated GIF of `frames` frames of one size, each a different grey.
inline std::string gif(int w, int h, int frames, std::uint32_t delay_ms) {
  std::vector<Rgba> pictures;
  for (int i = 0; i < frames; ++i) pictures.push_back(solid(w, h, {std::uint8_t(40 * i), 90, 90, 255}));
  std::vector<GifFrame> out;
  for (const Rgba &p : pictures) out.push_back({&p, delay_ms});
  return *encode_gif(out);
}

// Texture stand-ins: a handle per frame, named like the real ones.
struct FakeTextures {
  std::vector<std::string> names;
  WardrobeContext context() {
    WardrobeContext c;
    c.make_texture = [this](const WardrobeFrame &, unsigned, unsigned, const std::string &name) {
      names.push_back(name);
      return TextureHandle(reinterpret_cast<gpu::Texture *>(names.size()), [](gpu::Texture *) {});
    };
    return c;
  }
};

class WardrobeTest : public ::testing::Test {
protected:
  WardrobeTest() { set_language("en"); }
  std::filesystem::path skins() const { return home_.path() / "skins"; }
  std::filesystem::path capes() const { return home_.path() / "capes"; }

  TempHome home_;
};

} // namespace ke::test
