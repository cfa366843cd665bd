#pragma once
// Our renderers of the GUI toolkit's draw data (Vulkan and OpenGL 3). Both blend
// premultiplied colours (ONE, ONE_MINUS_SRC_ALPHA), keep the font atlas
// premultiplied and hand out textures that know their sampler. A texture handed
// to the toolkit is an ImTextureID pointing at a gpu::Texture.

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "core/error.hpp"

struct ImDrawData;
struct ImFontAtlas;
struct SDL_Window;

namespace ke::gpu {

enum class Sampler : std::uint8_t { Linear, Nearest };

// What the toolkit's ImTextureID points at; the renderer that made it owns it.
struct Texture {
  int width = 0;
  int height = 0;
  Sampler sampler = Sampler::Linear;
  virtual ~Texture() = default;
};

// Premultiplies 8-bit RGBA pixels in place (colour × alpha / 255, rounded).
void premultiply_rgba(std::span<std::uint8_t> rgba);

class Renderer {
public:
  virtual ~Renderer() = default;

  // Uploads straight-alpha RGBA pixels (premultiplied on the way) and returns the
  // texture once it is ready to draw; none when the GPU refused it.
  virtual Texture *create_texture(std::span<const std::uint8_t> rgba, int width, int height, Sampler sampler) = 0;
  // The texture stays alive until every frame already drawn with it has finished.
  virtual void release_texture(Texture *texture) = 0;

  // Builds the atlas's pixels and uploads them; sets the atlas's texture id.
  void upload_font_atlas(ImFontAtlas &atlas);

  // Draws one frame (the clear colour is premultiplied) and presents it.
  virtual Status render(const ImDrawData &draw_data, std::array<float, 4> clear) = 0;

  virtual bool is_vulkan() const = 0;

private:
  Texture *font_texture_ = nullptr;
};

// Presenting in step with the display, or as fast as frames come (for unattended
// measuring runs).
enum class Pacing : std::uint8_t { Display, Unpaced };

// The SDL window must have been created with SDL_WINDOW_OPENGL.
Result<std::unique_ptr<Renderer>> create_gl_renderer(SDL_Window *window, Pacing pacing);

// A Vulkan instance, high-performance physical device, logical device and graphics
// queue. Made by the start-up probe and reused for drawing.
struct VulkanDevice;

struct VulkanDeviceDeleter {
  void operator()(VulkanDevice *device) const;
};
using VulkanDevicePtr = std::unique_ptr<VulkanDevice, VulkanDeviceDeleter>;

// Needs nothing of SDL: it may run on another thread while the start goes on.
// Any failure is an error; nothing is shown.
Result<VulkanDevicePtr> probe_vulkan();

// The SDL window must have been created with SDL_WINDOW_VULKAN. Takes the probed
// device over.
Result<std::unique_ptr<Renderer>> create_vulkan_renderer(SDL_Window *window, VulkanDevicePtr device, Pacing pacing);

} // namespace ke::gpu
