#pragma once
// The wardrobe's drawing: its textures, the player preview, the tiles shared by
// the three grids, the delete confirmation, and the Skins and Capes tabs. The
// card itself is drawn by the Play page (ui/play/wardrobe_panel.cpp).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "ui/shell/app.hpp"
#include "ui/shell/colors.hpp"
#include "wardrobe/wardrobe.hpp"

namespace ke::ui {

// Textures made by the window's renderer with nearest sampling; released through
// it (after the frames in flight) when the last handle goes.
WardrobeContext wardrobe_context(App &app);
ImTextureID texture_id(const TextureHandle &texture);

// ---- Preview ----
struct PreviewTexture {
  TextureHandle texture;
  unsigned width = 0;
  unsigned height = 0;
};
void draw_player_preview(App &app, ImVec2 size, const std::optional<PreviewTexture> &skin, bool slim,
                         const std::optional<PreviewTexture> &cape, float &yaw, float &pitch);

// ---- Tiles ----
struct TileClicks {
  bool tile = false;
  bool badge = false;
  bool menu_delete = false;
};
// One 70 × 84 tile; `content` draws inside it from the top, centred. With a badge
// tag the tile has a delete badge (and a context menu) identified by tag and id.
TileClicks wardrobe_tile(const std::string &id, bool selected, Color accent, const std::function<void()> &content,
                         std::optional<std::string_view> badge_tag = std::nullopt, std::string_view badge_tooltip = {});
bool add_tile(const char *id, Color accent);
// Lays tiles out in a wrapping row with 8 points between them.
class TileRow {
public:
  TileRow();
  ~TileRow();
  void next();

private:
  float right_;
  bool first_ = true;
};
// A centred item of the given width in the tile's content.
void centre_next(float width);
void tile_label(std::string_view text, float size, std::optional<Color> color = std::nullopt);
// Cape front (or the no-cape sign) in a w × h box.
void draw_cape_thumbnail(const std::optional<PreviewTexture> &cape, float w, float h);
// A confirmation with the question, Delete (runs `remove`) and Cancel; either
// button clears `pending`, which closes it.
void delete_confirmation(std::string_view title, const std::string &question, std::optional<fs::path> &pending,
                         const std::function<void()> &remove);

// ---- Tabs ----
void skins_tab(App &app, Color accent);
void capes_tab(App &app, Color accent, const CapeChoice &highlighted, const CapeChoice &applied);

} // namespace ke::ui
