// The two-column arrangements of the Play, Mods, Clips and Crash logs pages.
#include <imgui.h>

#include <algorithm>

#include "ui/shell/widgets/widgets.hpp"

namespace ke::ui {

// The side column is 42% of the width, held between 290 and 360 points: w = 800 gives 336, w = 600
// gives 252 raised to 290, and w = 1000 gives 420 cut to 360.
float play_side_width(float w) { return std::clamp(0.42f * w, 290.0f, 360.0f); }

float play_main_width(float w, float side, float item_spacing_x) {
  // The main column takes what the side column, two item spacings and 10 more points leave, but
  // never less than 200. With w = 800, side 336 and spacing 8, that is 800 - 336 - 16 - 10 = 438.
  return std::max(w - side - 2 * item_spacing_x - 10, 200.0f);
}

float clips_first_width(float w) { return std::clamp(0.45f * w, 260.0f, 500.0f); }

// A first column under 400 points holds two tiles per row, a wider one three. w = 800 gives 360,
// so two tiles; w = 1000 gives 450, so three.
int clips_tiles_per_row(float first_width) { return first_width < 400 ? 2 : 3; }

float crash_first_width(float w) { return std::clamp(0.35f * w, 220.0f, 330.0f); }

namespace {

// First column, a gap on top of the item spacing, then the second column.
void two_columns(const char *first_id, float first_width, float gap, std::optional<float> second_width, float h,
                 const std::function<void()> &first, const std::function<void()> &second, const char *second_id) {
  // The first child has a fixed width. When no second width is given, the second child takes
  // whatever the line has left after the SameLine offset.
  ImGui::BeginChild(first_id, ImVec2(first_width, h), false);
  first();
  ImGui::EndChild();
  // The offset is the style's item spacing plus `gap`, so `gap` is only the extra room beyond the
  // usual spacing.
  ImGui::SameLine(0, ImGui::GetStyle().ItemSpacing.x + gap);
  float width = second_width ? *second_width : ImGui::GetContentRegionAvail().x;
  ImGui::BeginChild(second_id, ImVec2(width, h), false);
  second();
  ImGui::EndChild();
}

} // namespace

void play_columns(float w, float h, float side, const std::function<void()> &main_body,
                  const std::function<void()> &side_body) {
  float main = play_main_width(w, side, ImGui::GetStyle().ItemSpacing.x);
  // The main column goes on the left and the side column on the right, at its given width.
  two_columns("play-main", main, 8, side, h, main_body, side_body, "play-side");
}

void mods_columns(float h, const std::function<void()> &filters, const std::function<void()> &results) {
  two_columns("mods-filters", 230, 6, std::nullopt, h, filters, results, "mods-results");
}

void clips_columns(float w, float h, const std::function<void(int)> &grid, const std::function<void()> &player) {
  float first = clips_first_width(w);
  int tiles = clips_tiles_per_row(first);
  two_columns(
      "clips-grid", first, 8, std::nullopt, h - 6, [&] { grid(tiles); }, player, "clips-player");
}

void crash_columns(float w, float h, const std::function<void()> &list, const std::function<void()> &detail) {
  two_columns("crash-list", crash_first_width(w), 8, std::nullopt, h - 6, list, detail, "crash-detail");
}

} // namespace ke::ui
