// Decoding wardrobe pictures, their textures, and which frame shows when.
#include <cmath>

#include "core/text.hpp"
#include "wardrobe/wardrobe.hpp"

namespace ke {

// Each prefix keeps library, official-cape and custom-cape textures from sharing a name even when
// an id equals a file name.
std::string library_texture_name(std::string_view file_name) { return "lib-" + std::string(file_name); }
std::string cape_texture_name(std::string_view cape_id) { return "cape-" + std::string(cape_id); }
std::string custom_cape_texture_name(const fs::path &path) {
  return "custom-cape-" + text::decode_utf8_lossy(path.string());
}

std::optional<std::vector<GifFrameSeconds>> decode_gif_frames(std::string_view bytes) {
  auto gif = decode_gif(bytes);
  if (!gif) return std::nullopt;
  std::vector<GifFrameSeconds> out;
  for (std::size_t i = 0; i < gif->frames.size(); ++i) {
    int ms = gif->frame_ms[i];
    // A delay under 20 ms is shown as 0.1 s: 0 ms becomes 0.1 and 50 ms becomes 0.05. The frame
    // pixels are moved out of gif.
    out.push_back({Rgba{gif->width, gif->height, std::move(gif->frames[i])}, ms < 20 ? 0.1 : ms / 1000.0});
  }
  return out;
}

std::optional<WardrobeImage> decode_wardrobe_image(std::string name, std::string_view bytes) {
  // Only a GIF that decodes to more than one frame takes the animated path. A one-frame GIF, or a
  // failed GIF decode, falls through to decode_first_frame.
  if (bytes.size() >= 4 && bytes.starts_with("GIF8")) {
    if (auto frames = decode_gif_frames(bytes); frames && frames->size() > 1) {
      WardrobeImage image{
          std::move(name), {}, unsigned((*frames)[0].picture.width), unsigned((*frames)[0].picture.height)};
      // Frames store running end times, not delays: delays 0.1 and 0.2 give ends 0.1 and 0.3,
      // which texture_at_time searches. The size is taken from the first frame.
      double end = 0.0;
      for (GifFrameSeconds &f : *frames) {
        end += f.delay;
        image.frames.push_back({std::move(f.picture.pixels), end});
      }
      return image;
    }
  }
  auto decoded = decode_first_frame(bytes);
  if (!decoded || decoded->frames.empty()) return std::nullopt;
  WardrobeImage image{std::move(name), {}, unsigned(decoded->width), unsigned(decoded->height)};
  // A still image has one frame with end time 0.
  image.frames.push_back({std::move(decoded->frames[0]), 0.0});
  return image;
}

WardrobeTexture upload_wardrobe_texture(const WardrobeContext &context, WardrobeImage image) {
  WardrobeTexture out{{}, {}, image.width, image.height};
  // Without a make_texture callback every handle is null, but sizes and end times are still filled
  // in.
  auto make = [&](const WardrobeFrame &frame, const std::string &name) -> TextureHandle {
    return context.make_texture ? context.make_texture(frame, image.width, image.height, name) : nullptr;
  };
  // A still image sets only texture and leaves frames empty; texture_at_time relies on this to
  // return it directly. Animated frames are named "name#0", "name#1" and so on.
  if (image.frames.size() == 1) {
    out.texture = make(image.frames[0], image.name);
    return out;
  }
  for (std::size_t i = 0; i < image.frames.size(); ++i)
    out.frames.emplace_back(make(image.frames[i], image.name + "#" + std::to_string(i)), image.frames[i].end_time);
  if (!out.frames.empty()) out.texture = out.frames[0].first;
  return out;
}

void load_current_skin_texture(WardrobeState &state, const WardrobeContext &context, std::string_view png) {
  auto image = decode_wardrobe_image(std::string(kCurrentSkinName), png);
  if (!image) return;
  // A picture that fails to decode leaves the previous texture and PNG in place. The PNG is kept
  // so that save_current_skin can write it to the library.
  state.current_skin = upload_wardrobe_texture(context, std::move(*image));
  state.current_skin_png = std::string(png);
}

void load_cape_texture(WardrobeState &state, const WardrobeContext &context, const std::string &cape_id,
                       std::string_view bytes) {
  auto image = decode_wardrobe_image(cape_texture_name(cape_id), bytes);
  if (!image) return;
  // Keyed by cape id, so reloading a cape replaces its earlier texture.
  state.textures.insert_or_assign(cape_id, upload_wardrobe_texture(context, std::move(*image)));
}

const TextureHandle &texture_at_time(const WardrobeTexture &texture, double t) {
  // Still images, and animations whose total time is not positive, return the base texture.
  // Otherwise t wraps around the total. With ends 0.1 and 0.3, t = 0.75 gives u = 0.15, which
  // picks the second frame.
  if (texture.frames.empty() || !(texture.frames.back().second > 0)) return texture.texture;
  double u = std::fmod(t, texture.frames.back().second);
  for (const auto &[handle, end] : texture.frames)
    if (end > u) return handle;
  return texture.texture;
}

// NoCape, and a cape not loaded yet, give nullopt. Official capes are found by id in textures,
// custom ones by path in custom_capes.
std::optional<ShownTexture> wardrobe_texture(const WardrobeState &state, const CapeChoice &choice, double t) {
  const WardrobeTexture *found = nullptr;
  if (auto *official = std::get_if<cape_choice::Official>(&choice)) {
    auto it = state.textures.find(official->id);
    if (it != state.textures.end()) found = &it->second;
  } else if (auto *custom = std::get_if<cape_choice::Custom>(&choice)) {
    for (const CapeEntry &entry : state.custom_capes)
      if (entry.path == custom->path) {
        found = &entry.texture;
        break;
      }
  }
  if (!found) return std::nullopt;
  return ShownTexture{texture_at_time(*found, t), found->width, found->height};
}

} // namespace ke
