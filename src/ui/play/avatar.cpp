// Profile pictures and the banner landscape as textures. Pictures are decoded
// on a worker thread and uploaded on the interface thread once ready; both are
// kept for the run, keyed by file path or by the colour pair.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

#include "core/files.hpp"
#include "gpu/gpu.hpp"
#include "profiles/pictures.hpp"
#include "profiles/play.hpp"
#include "ui/play/play.hpp"
#include "ui/shell/widgets/widgets.hpp"

namespace ke::ui {
namespace {

// The banner's picture, the largest an avatar is drawn, in points.
constexpr float kLargestAvatarSide = 244;

struct Decoding {
  std::mutex mutex;
  bool done = false;
  std::optional<FittedImage> picture;
};

struct Picture {
  std::shared_ptr<Decoding> decoding;
  std::vector<gpu::Texture *> frames;
  std::vector<int> frame_ms;
  int width = 0, height = 0;
  bool failed = false;
};

// Interface thread only.
std::map<std::string, Picture> &pictures() {
  static std::map<std::string, Picture> cache;
  return cache;
}

// The picture's current frame once it is uploaded; none while loading or when
// it cannot be shown.
const Picture *picture(App &app, const std::filesystem::path &path) {
  auto [it, inserted] = pictures().try_emplace(path.string());
  Picture &pic = it->second;
  if (inserted) {
    pic.decoding = std::make_shared<Decoding>();
    RepaintHandle repaint = app.ctx.repaint;
    const int side = points_to_pixels(kLargestAvatarSide, display_scale());
    app.jobs.owner()->start([decoding = pic.decoding, path, repaint, side](std::stop_token) {
      auto bytes = read_file(path);
      std::optional<FittedImage> decoded;
      // A still picture covers its rectangle and an animated one fills it, so the
      // shorter side is the one that must keep the drawn size's pixels.
      if (bytes)
        if (auto fitted = decode_image_to_fit(*bytes, kOwnPicture, std::numeric_limits<int>::max(), side))
          decoded = std::move(*fitted);
      {
        std::lock_guard lock(decoding->mutex);
        decoding->picture = std::move(decoded);
        decoding->done = true;
      }
      if (repaint) repaint();
    });
  }
  if (pic.decoding) {
    std::lock_guard lock(pic.decoding->mutex);
    if (!pic.decoding->done) return nullptr;
    if (!pic.decoding->picture || !app.ctx.renderer) {
      pic.failed = true;
    } else {
      const DecodedImage &image = pic.decoding->picture->image;
      pic.width = pic.decoding->picture->own.width, pic.height = pic.decoding->picture->own.height;
      pic.frame_ms = image.frame_ms;
      for (const auto &frame : image.frames) {
        gpu::Texture *t = app.ctx.renderer->create_texture(frame, image.width, image.height, gpu::Sampler::Linear);
        if (!t) break;
        pic.frames.push_back(t);
      }
      pic.failed = pic.frames.empty();
    }
    pic.decoding.reset();
  }
  return pic.failed ? nullptr : &pic;
}

gpu::Texture *current_frame(App &app, const Picture &pic) {
  if (pic.frames.size() == 1) return pic.frames.front();
  int total = 0;
  for (int ms : pic.frame_ms) total += ms;
  if (total <= 0) return pic.frames.front();
  int t = static_cast<int>(std::fmod(ImGui::GetTime() * 1000.0, double(total)));
  std::size_t i = 0;
  while (i + 1 < pic.frames.size() && t >= pic.frame_ms[i]) t -= pic.frame_ms[i++];
  if (app.ctx.repaint_after) app.ctx.repaint_after(std::max(pic.frame_ms[i] - t, 10) / 1000.0);
  return pic.frames[i];
}

} // namespace

void profile_avatar(App &app, const ImRect &rect, const Profile &profile, float rounding, Color accent) {
  ImDrawList *list = ImGui::GetWindowDrawList();
  const float r = std::round(rounding);
  list->PushClipRect(rect.Min, rect.Max, true);
  auto path = profile_image_path(profile);
  if (!path) {
    list->AddRectFilled(rect.Min, rect.Max, u32(scaled_all(accent, 0.22f)), r);
    const float size = 0.45f * std::min(rect.GetWidth(), rect.GetHeight());
    ImVec2 extent = text_size(profile.icon, size);
    ImVec2 centre = rect.GetCenter();
    draw_text(list, ImVec2(centre.x - extent.x / 2, centre.y - extent.y / 2), profile.icon, size,
              Color{255, 255, 255, 255});
  } else if (const Picture *pic = picture(app, *path)) {
    auto uv = cover_uv(float(pic->width), float(pic->height), rect.GetWidth(), rect.GetHeight());
    // An animated picture fills the rectangle; a still one covers it.
    if (pic->frames.size() > 1) uv = {0, 0, 1, 1};
    list->AddImageRounded(static_cast<ImTextureID>(current_frame(app, *pic)), rect.Min, rect.Max, ImVec2(uv[0], uv[1]),
                          ImVec2(uv[2], uv[3]), IM_COL32_WHITE, r);
  } else {
    list->AddRectFilled(rect.Min, rect.Max, u32(black_alpha(80)), r);
  }
  list->PopClipRect();
}

// The banner landscape for the two theme colours; rebuilt when either changes.
gpu::Texture *hero_banner(App &app, Rgb accent, Rgb panel) {
  static std::optional<std::pair<Rgb, Rgb>> key;
  static gpu::Texture *texture = nullptr;
  if (!app.ctx.renderer) return nullptr;
  if (key && *key == std::pair{accent, panel} && texture) return texture;
  if (texture) app.ctx.renderer->release_texture(texture);
  auto pixels = hero_banner_pixels(accent, panel);
  texture = app.ctx.renderer->create_texture(pixels, kBannerWidth, kBannerHeight, gpu::Sampler::Nearest);
  key = std::pair{accent, panel};
  return texture;
}

} // namespace ke::ui
