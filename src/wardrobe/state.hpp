#pragma once
// The wardrobe's interface state and the records its loaders send: decoded
// pictures, their textures, the loaded skins and capes, and the cape choice.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/pixels.hpp"

namespace ke::gpu {
struct Texture;
}

namespace ke {
class JobOwner;
}

namespace ke {

namespace fs = std::filesystem;

// One frame of a decoded picture: straight-alpha RGBA pixels of the picture's
// size, and when it ends, counted in seconds from the animation's start (0 for a
// still picture).
struct WardrobeFrame {
  Pixels rgba;
  double end_time = 0.0;
};

// A decoded picture, named after the texture it becomes.
struct WardrobeImage {
  std::string name;
  std::vector<WardrobeFrame> frames; // at least one
  unsigned width = 0;
  unsigned height = 0;
};

// A GUI texture, released when its last handle goes.
using TextureHandle = std::shared_ptr<gpu::Texture>;

struct WardrobeTexture {
  // The still picture's texture, or the first frame's of an animated one.
  TextureHandle texture;
  // Empty for a still picture.
  std::vector<std::pair<TextureHandle, double>> frames;
  unsigned width = 0;
  unsigned height = 0;
};

enum class WardrobeTab : std::uint8_t { Skins = 0, Capes = 1 };

struct SkinEntry {
  WardrobeTexture texture;
  fs::path path;
  bool slim = false;
};

struct CapeEntry {
  fs::path path;
  WardrobeTexture texture;
  // One of the capes Kelvane installs: shown without a delete control.
  bool builtin = false;
};

namespace cape_choice {
struct NoCape {
  bool operator==(const NoCape &) const = default;
};
struct Official {
  std::string id;
  bool operator==(const Official &) const = default;
};
struct Custom {
  fs::path path;
  bool operator==(const Custom &) const = default;
};
} // namespace cape_choice
using CapeChoice = std::variant<cape_choice::NoCape, cape_choice::Official, cape_choice::Custom>;

struct WardrobeState {
  std::optional<WardrobeTexture> current_skin;
  std::optional<std::string> current_skin_png;
  std::optional<fs::path> selected_skin;
  std::vector<SkinEntry> library_skins;
  // Official cape pictures by cape id.
  std::map<std::string, WardrobeTexture> textures;
  std::vector<CapeEntry> custom_capes;
  std::optional<CapeChoice> selected_cape;
  std::optional<WardrobeTexture> default_skin;
  std::optional<fs::path> pending_skin_delete;
  std::optional<fs::path> pending_cape_delete;
  float yaw = 0.5f;
  float pitch = 0.12f;
  std::uint32_t skins_generation = 0;
  std::uint32_t capes_generation = 0;
  bool account_slim = false;
  bool skins_requested = false;
  bool capes_requested = false;
  WardrobeTab tab = WardrobeTab::Skins;
  bool default_skin_requested = false;

  static WardrobeState create() { return {}; }
};

struct LoadedSkin {
  fs::path path;
  bool slim = false;
  WardrobeImage image;
};

struct LoadedCape {
  fs::path path;
  WardrobeImage image;
  bool builtin = false;
};

namespace wardrobe_msg {
struct DefaultSkin {
  std::optional<WardrobeImage> image;
};
struct LibrarySkins {
  std::uint32_t generation = 0;
  std::vector<LoadedSkin> skins;
};
struct CustomCapes {
  std::uint32_t generation = 0;
  std::vector<LoadedCape> capes;
};
} // namespace wardrobe_msg
using WardrobeMsg = std::variant<wardrobe_msg::DefaultSkin, wardrobe_msg::LibrarySkins, wardrobe_msg::CustomCapes>;

// What the wardrobe needs of the GUI: a repaint request usable from any thread,
// texture creation on the interface thread (none when the GPU refused), and the
// owner of the loads it starts (none: the process's job owner).
struct WardrobeContext {
  std::function<void()> repaint;
  std::shared_ptr<JobOwner> owner;
  std::function<TextureHandle(const WardrobeFrame &frame, unsigned width, unsigned height, const std::string &name)>
      make_texture;
};

} // namespace ke
