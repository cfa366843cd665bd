#pragma once
// The shell's shared widgets: page headers, tab strips, badges, the player's head,
// column layouts, framed areas, and the small drawing helpers the toolkit lacks
// (spinner, ellipse fill, wrapped rows). Every text goes through prepare_text.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "config/profile.hpp"
#include "ui/shell/colors.hpp"

namespace ke::gpu {
struct Texture;
}

namespace ke::ui {

ImU32 u32(Color c);

// ---- Text ----
// A label at the given size and colour (none: the style's text colour).
void label(std::string_view text, float size = 14.5f, std::optional<Color> color = std::nullopt);
void label_weak(std::string_view text, float size = 14.5f);
void label_strong(std::string_view text, float size = 14.5f);
// Wrapped to the available width.
void label_wrapped(std::string_view text, float size = 14.5f, std::optional<Color> color = std::nullopt);
ImVec2 text_size(std::string_view text, float size);
void draw_text(ImDrawList *list, ImVec2 pos, std::string_view text, float size, Color color);
// draw_text within `max_width`: a text that does not fit ends with "…" inside it.
void draw_text_ellipsis(ImDrawList *list, ImVec2 pos, std::string_view text, float size, Color color, float max_width);
// The longest start of `text` that fits `max_width` with "…" after it (the text
// itself when it fits).
std::string fit_with_ellipsis(std::string_view text, float size, float max_width);
// A button with a prepared label; `id` keeps it distinct when labels repeat.
bool button(std::string_view text, ImVec2 size = ImVec2(0, 0));
bool small_button(std::string_view text);
// The toolkit's check box and radio button with a prepared label, their box
// outlined in the theme's colour for widgets at rest, and the pointing hand.
bool checkbox(std::string_view text, bool *value);
bool radio_button(std::string_view text, bool active);
// A tooltip after the style's short delay while the last item is hovered.
void hover_text(std::string_view text);
// The pointing hand while the last item is hovered.
void hand_cursor_on_hover();
// An invisible button over `rect` that takes no layout room: the items after it
// are placed as if it were not there (a button laid over a tile on hover).
bool overlay_button(const char *id, const ImRect &rect);
// ImGui::BeginDisabled/EndDisabled with a dimmed look that holds for premultiplied
// colours: every style colour darker, none more transparent. Colours pushed
// before begin_disabled are dimmed too. Use these, not the toolkit's pair.
void begin_disabled(bool disabled = true);
void end_disabled();
// The factor begin_disabled scales colours by.
inline constexpr float kDisabledDim = 0.5f;

// ---- Framed areas ----
struct FrameStyle {
  Color fill;
  float margin_left = 0, margin_right = 0, margin_top = 0, margin_bottom = 0;
  float rounding = 0;
  float stroke_width = 0;
  Color stroke;
  bool full_width = false;
  bool shadow = false;
};
FrameStyle frame_style(Color fill, float margin, float rounding);
// The card look of the wardrobe, Recap, Clips and Crash logs pages at the full
// available width: the panel colour, a faint 1-point stroke, rounding 14, margin 16.
FrameStyle card_frame_style(Color panel);
// Content between the two calls is drawn on the frame's fill; end_frame returns
// the frame's rectangle.
void begin_frame(const FrameStyle &style);
ImRect end_frame();
// The width left for content on this line inside the innermost open frame (its
// right margin kept free); outside any frame the available width.
float frame_available_width();
// A separator line from the cursor to the innermost open frame's right margin (the
// toolkit's own spans the whole window), taking the same room as the toolkit's.
void frame_separator();

// ---- Shared widgets ----
void page_header(std::string_view title, std::string_view subtitle);

struct TabItem {
  std::uint8_t value = 0;
  std::string label;
};
bool show_tab_strip(const std::vector<TabItem> &tabs, std::uint8_t &selected, Color accent);
void tab_strip(const std::vector<TabItem> &tabs, std::uint8_t &selected, Color accent, bool &changed);
// Tab items for catalogue content kinds (0 mods .. 4 data packs), labels translated.
std::vector<TabItem> content_kind_labels(const std::vector<std::uint8_t> &kinds);

void badge(std::string_view text, Color fill, Color text_color);
void badge_label(std::string_view text, Color text_color);
void microsoft_logo(float size);
void skin_head(const gpu::Texture *texture, float size);
std::vector<Profile> clone_profiles(const std::vector<Profile> &profiles);
void scroll_column(const char *id, const std::function<void()> &body);
// A report's text in the monospace style, in a scroll area of that height (at
// least 120) at the width left in the frame.
void report_text_view(float height, const std::string &text);

// ---- Column layouts ----
// The numbers, separately from the drawing, so that they can be checked.
float play_side_width(float w);
float play_main_width(float w, float side, float item_spacing_x);
float clips_first_width(float w);
int clips_tiles_per_row(float first_width);
float crash_first_width(float w);

void play_columns(float w, float h, float side, const std::function<void()> &main_body,
                  const std::function<void()> &side_body);
void mods_columns(float h, const std::function<void()> &filters, const std::function<void()> &results);
void clips_columns(float w, float h, const std::function<void(int tiles_per_row)> &grid,
                   const std::function<void()> &player);
void crash_columns(float w, float h, const std::function<void()> &list, const std::function<void()> &detail);

// ---- Drawing helpers ----
void spinner(float size, Color color);
void fill_ellipse(ImDrawList *list, ImVec2 center, ImVec2 radii, Color color, int segments = 48);
// Starts a new line when an item of the given width would not fit on this one.
void wrap_before(float item_width);
// The display's pixels per point (the toolkit's framebuffer scale; 1 without a
// toolkit context). Interface thread.
float display_scale();
// The pixels a length of `points` covers at `scale` pixels per point, rounded up:
// a texture that size is never drawn enlarged.
int points_to_pixels(float points, float scale);

} // namespace ke::ui
