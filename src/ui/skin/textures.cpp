// The wardrobe's textures on the window's renderer.
#include "gpu/gpu.hpp"
#include "ui/skin/skin.hpp"

namespace ke::ui {

// Without a renderer the context still carries `repaint` and the job owner, but it has no
// `make_texture`.
WardrobeContext wardrobe_context(App &app) {
  WardrobeContext context;
  context.repaint = app.ctx.repaint;
  context.owner = app.jobs.owner();
  gpu::Renderer *renderer = app.ctx.renderer;
  if (!renderer) return context;
  context.make_texture = [renderer](const WardrobeFrame &frame, unsigned width, unsigned height,
                                    const std::string &) -> TextureHandle {
    gpu::Texture *texture = renderer->create_texture(frame.rgba, int(width), int(height), gpu::Sampler::Nearest);
    // A failed creation yields a null handle.
    if (!texture) return nullptr;
    // The deleter releases the texture through the same renderer, so that renderer must outlive
    // every handle it made.
    return TextureHandle(texture, [renderer](gpu::Texture *t) { renderer->release_texture(t); });
  };
  return context;
}

// The renderer's texture pointer is passed to ImGui directly as the texture id.
ImTextureID texture_id(const TextureHandle &texture) { return static_cast<ImTextureID>(texture.get()); }

} // namespace ke::ui
