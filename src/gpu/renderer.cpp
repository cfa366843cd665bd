/*
 * Premultiplies RGBA pixels and uploads the toolkit's font atlas through the renderer's own
 * create_texture, releasing any atlas texture uploaded before.
 */
#include "gpu/gpu.hpp"

#include <imgui.h>

namespace ke::gpu {

void premultiply_rgba(std::span<std::uint8_t> rgba) {
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    unsigned a = rgba[i + 3];
    // Rounds to nearest, e.g. colour 200 at alpha 128 gives (25600 + 127) / 255 = 100; trailing
    // bytes short of a whole pixel stay unchanged.
    for (std::size_t c = 0; c < 3; ++c) rgba[i + c] = static_cast<std::uint8_t>((rgba[i + c] * a + 127) / 255);
  }
}

void Renderer::upload_font_atlas(ImFontAtlas &atlas) {
  unsigned char *pixels = nullptr;
  int width = 0;
  int height = 0;
  atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
  if (font_texture_) release_texture(font_texture_);
  font_texture_ =
      create_texture({pixels, static_cast<std::size_t>(width) * height * 4}, width, height, Sampler::Linear);
  atlas.SetTexID(static_cast<ImTextureID>(font_texture_));
  // The toolkit keeps its own copy otherwise; the GPU holds the pixels now.
  atlas.ClearTexData();
}

} // namespace ke::gpu
