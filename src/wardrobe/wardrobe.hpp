#pragma once
// The wardrobe's logic, without any GUI: pictures and textures, the loaders and
// their channel, the skin library, the default skin, custom capes and their
// deployment, cape pictures, the player preview's geometry, the choices the panel
// computes every frame, and the upload and cape jobs.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/job.hpp"
#include "auth/records.hpp"
#include "config/profile.hpp"
#include "core/channel.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "pictures/pictures.hpp"
#include "wardrobe/state.hpp"

namespace ke {

// ---- Pictures and textures ----
// Texture names of the wardrobe's pictures.
inline constexpr std::string_view kCurrentSkinName = "skin-current";
inline constexpr std::string_view kDefaultSkinName = "skin-default";
std::string library_texture_name(std::string_view file_name); // "lib-{}"
std::string cape_texture_name(std::string_view cape_id);      // "cape-{}"
std::string custom_cape_texture_name(const fs::path &path);   // "custom-cape-{}"

struct GifFrameSeconds {
  Rgba picture;
  double delay = 0.0;
};
// The GIF's frames; a stored delay under 20 ms plays as 100 ms.
std::optional<std::vector<GifFrameSeconds>> decode_gif_frames(std::string_view bytes);
std::optional<WardrobeImage> decode_wardrobe_image(std::string name, std::string_view bytes);
WardrobeTexture upload_wardrobe_texture(const WardrobeContext &context, WardrobeImage image);
void load_current_skin_texture(WardrobeState &state, const WardrobeContext &context, std::string_view png);
void load_cape_texture(WardrobeState &state, const WardrobeContext &context, const std::string &cape_id,
                       std::string_view bytes);
const TextureHandle &texture_at_time(const WardrobeTexture &texture, double t);

struct ShownTexture {
  TextureHandle texture;
  unsigned width = 0;
  unsigned height = 0;
};
std::optional<ShownTexture> wardrobe_texture(const WardrobeState &state, const CapeChoice &choice, double t);

// ---- Loaders ----
void start_wardrobe_loaders();
void wardrobe_pump(WardrobeState &state, const WardrobeContext &context);
// Waits until every load started so far has sent its result (tests).
void wait_for_wardrobe_loaders();
void request_wardrobe_repaint();
// A new clone of the wardrobe channel's sending end.
Sender<WardrobeMsg> wardrobe_sender();

// ---- Skin library ----
using SkinLibrary = std::map<std::string, bool>;
SkinLibrary load_skin_library();
Status save_skin_library(const SkinLibrary &library);
std::vector<LoadedSkin> load_skins();
// The stored copy's path. Fails with kNotASkin when the file cannot be read, is no
// 64 × 64 or 64 × 32 picture or has no PNG file name; otherwise with the write error.
Result<fs::path> import_skin_file(WardrobeState &state, const fs::path &source, bool slim);
inline constexpr std::string_view kNotASkin = "not a skin picture";
Status set_skin_model(WardrobeState &state, const fs::path &path, bool slim);
Status delete_skin(WardrobeState &state, const fs::path &path);
// The file written, none when no skin bytes are held.
// A name ending in "-<number>" moves on to the next free number.
Result<std::optional<fs::path>> save_current_skin(WardrobeState &state, std::string_view name);
std::string save_current_name(const std::optional<std::string> &account_name, std::size_t loaded_skins);

// ---- Default skin ----
std::optional<WardrobeImage> load_default_skin();

// ---- Custom capes ----
struct BuiltinCape {
  std::string_view name;
  std::string_view bytes;
};
const std::array<BuiltinCape, 5> &builtin_capes();
std::vector<LoadedCape> load_capes();
std::optional<LoadedCape> load_custom_cape_file(const fs::path &path);
bool is_cape_file_name(std::string_view file_name);
std::optional<fs::path> load_active_cape();
Status save_active_cape(const std::optional<fs::path> &path);
// Whether the deleted cape was the active one.
Result<bool> delete_custom_cape(WardrobeState &state, const fs::path &path);
Status deploy_active_cape(const fs::path &game_dir);
// A cape file added by the user, stored under its own name; the stored path.
// Fails with kNotACape when the file cannot be read, is no cape picture or has no
// cape file name; otherwise with the write error.
Result<fs::path> add_custom_cape_file(WardrobeState &state, const fs::path &source);
inline constexpr std::string_view kNotACape = "not a cape picture";

// ---- Cape pictures ----
std::optional<std::string> load_cape_image(std::string_view bytes);
Rgba cape_from_front_image(const Rgba &front);

// ---- Player preview ----
struct Vec3 {
  float x = 0, y = 0, z = 0;
};
struct PreviewQuad {
  // 0: the skin, 1: the cape.
  int texture = 0;
  // Top-left, top-right, bottom-right, bottom-left on screen.
  std::array<std::array<float, 2>, 4> screen;
  // Texture coordinates in 0..1, same corner order.
  std::array<std::array<float, 2>, 4> uv;
  float depth = 0;
  float shade = 0;
  std::uint8_t grey = 0;
};
struct PreviewArea {
  float left = 0, top = 0, width = 0, height = 0;
};
// The visible faces of the player (and cape), sorted back to front, shaded and
// mapped to the area.
std::vector<PreviewQuad> build_preview_faces(PreviewArea area, std::array<float, 2> skin_size, bool slim,
                                             std::optional<std::array<float, 2>> cape_size, float yaw, float pitch);
// Model point to model point for the cape box.
Vec3 cape_transform(Vec3 p);

// ---- What the panel computes every frame ----
CapeChoice applied_cape(const WardrobeState &state, const std::optional<McProfile> &profile,
                        const std::optional<fs::path> &active);
bool same_cape(const CapeChoice &a, const CapeChoice &b);
struct PreviewSkin {
  const WardrobeTexture *texture = nullptr;
  bool slim = false;
};
PreviewSkin preview_skin(const WardrobeState &state);
bool model_flag(const WardrobeState &state);
// The file stem, replacement characters for invalid UTF-8, cut to `max` characters.
std::string short_label(const fs::path &path, std::size_t max);
std::string first_chars(std::string_view text, std::size_t max);
// The text after the last "." in lower case; none for a name whose only "." comes
// first, for "..", and for a name that is not valid UTF-8.
std::string file_extension_lower(std::string_view name);
// After a sign-out or a change of account: the previous account's skin is never
// shown, uploaded or saved again.
void forget_account_skin(WardrobeState &state);
// Whether the account's worn skin is slim (none when no skin is ACTIVE).
std::optional<bool> active_skin_slim(const McProfile &profile);

// ---- Jobs ----
void upload_skin_job(const JobLink &link, const std::string &access_token, std::string picture, bool slim);
void apply_cape_job(const JobLink &link, const std::string &access_token, const std::optional<std::string> &cape_id);

// Deploys the active cape into every companion profile's game folder; the names
// of the profiles whose deployment failed.
std::vector<std::string> deploy_to_companions(const std::vector<Profile> &profiles);

// What Apply did with a cape choice: the active cape saved (or cleared), the
// companion profiles deployed, and the official cape change to request (the cape
// id, or none to hide it) when one is due.
struct CapeApplied {
  Status saved;
  bool custom = false;
  std::vector<std::string> failed_profiles;
  std::optional<std::optional<std::string>> official_request;
};
CapeApplied apply_cape_choice(const CapeChoice &highlighted, const std::vector<Profile> &profiles, bool signed_in);

} // namespace ke
