#pragma once
// A renderer that only keeps the textures it is asked for, with their sizes, so
// that tests can see what the interface uploads.

#include <algorithm>
#include <memory>
#include <vector>

#include "gpu/gpu.hpp"

namespace ke::test {

class FakeRenderer : public gpu::Renderer {
public:
  gpu::Texture *create_texture(std::span<const std::uint8_t>, int width, int height, gpu::Sampler sampler) override {
    textures.push_back(std::make_unique<gpu::Texture>());
    textures.back()->width = width;
    textures.back()->height = height;
    textures.back()->sampler = sampler;
    return textures.back().get();
  }
  void release_texture(gpu::Texture *texture) override {
    std::erase_if(textures, [&](const auto &kept) { return kept.get() == texture; });
  }
  Status render(const ImDrawData &, std::array<float, 4>) override { return {}; }
  bool is_vulkan() const override { return false; }

  std::vector<std::unique_ptr<gpu::Texture>> textures;
};

} // namespace ke::test
