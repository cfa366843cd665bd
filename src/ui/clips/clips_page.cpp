// The Clips page's frame: listing, results of the workers, header buttons, keys,
// the tile grid, opening and deleting clips.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "gpu/gpu.hpp"
#include "i18n/i18n.hpp"
#include "platform/audio/default_output.hpp"
#include "platform/file_manager.hpp"
#include "platform/opener.hpp"
#include "ui/clips/clips.hpp"
#include "ui/shell/fonts.hpp"
#include "ui/shell/theme.hpp"
#include "ui/shell/widgets/widgets.hpp"

namespace ke::ui {
namespace {

namespace fs = std::filesystem;

// Null when no player is open.
const fs::path *open_path(const ClipsPageState &state) { return state.player ? &state.player->path : nullptr; }

// Open Folder uses the open clip's path, else the first listed clip; with neither, no button is
// drawn.
void clips_header_buttons(App &app) {
  ClipsPageState &state = app.clips_page;
  if (button(tr("clips.refresh"))) list_clips(state, clone_profiles(app.profiles));
  const fs::path *source = open_path(state);
  if (!source && !state.clips.empty()) source = &state.clips[0].path;
  if (!source) return;
  ImGui::SameLine();
  if (button(tr("clips.open_folder")) && source->has_parent_path()) {
    // A failure to open shows nothing.
    (void)platform::open_path(source->parent_path());
  }
}

// Keys gathered for one frame: a play/pause toggle, a seek in seconds and a step through the list.
struct Keys {
  bool toggle = false;
  double seek = 0;
  int step = 0;
};

// A key counts once per frame, auto-repeat included.
bool pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), true); }

// Left and right together cancel out to a seek of 0, and up and down together to a step of 0.
Keys clip_player_keys() {
  Keys k;
  if (pressed(ImGuiKey_Space)) k.toggle = true;
  if (pressed(ImGuiKey_LeftArrow)) k.seek -= 5.0;
  if (pressed(ImGuiKey_RightArrow)) k.seek += 5.0;
  if (pressed(ImGuiKey_UpArrow)) k.step -= 1;
  if (pressed(ImGuiKey_DownArrow)) k.step += 1;
  return k;
}

// Bytes over 1048576, one decimal: 5242880 -> "5.0 MB".
std::string size_text(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1048576.0);
  return text;
}

// One line cut to the width instead of wrapped.
void single_line(const std::string &text, float size, float width) {
  std::string prepared = prepare_text(text);
  ImGui::PushFont(font(size));
  ImGui::PushStyleColor(ImGuiCol_Text, u32(current_style().weak_text));
  ImVec2 pos = ImGui::GetCursorScreenPos();
  float h = ImGui::GetTextLineHeight();
  // The text is clipped at `width` and ends in an ellipsis; the Dummy then takes the line's space
  // in the layout.
  ImGui::RenderTextEllipsis(ImGui::GetWindowDrawList(), pos, ImVec2(pos.x + width, pos.y + h), pos.x + width,
                            pos.x + width, prepared.c_str(), prepared.c_str() + prepared.size(), nullptr);
  ImGui::Dummy(ImVec2(width, h));
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

// Draws one tile; true when clicked. `visible` tells whether it is on screen.
bool clip_tile(App &app, const clips::ClipEntry &entry, float tile_width, Color accent, Color panel, bool &visible) {
  ClipsPageState &state = app.clips_page;
  const fs::path *open = open_path(state);
  bool selected = open && *open == entry.path;
  // The open clip's tile is tinted with a quarter of the accent; the others use the panel colour.
  FrameStyle style = frame_style(selected ? scaled_all(accent, 0.25f) : panel, 5, 10);
  ImGui::PushID(entry.path.c_str());
  ImGui::BeginGroup();
  begin_frame(style);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 1));
  const float w = tile_width - 10;
  ImVec2 box_min = ImGui::GetCursorScreenPos();
  // A 16:9 picture box, e.g. tile 257 -> w 247 by about 138.9.
  ImVec2 box_max(box_min.x + w, box_min.y + w * 9 / 16);
  ImGui::Dummy(ImVec2(w, w * 9 / 16));
  ImDrawList *list = ImGui::GetWindowDrawList();
  auto thumb = state.thumbnails.find(entry.path);
  // Without a texture yet, a plain rounded placeholder fills the box.
  if (thumb != state.thumbnails.end() && thumb->second)
    list->AddImageRounded(static_cast<ImTextureID>(thumb->second), box_min, box_max, ImVec2(0, 0), ImVec2(1, 1),
                          IM_COL32_WHITE, 6);
  else
    list->AddRectFilled(box_min, box_max, u32(premul(56, 56, 56, 10)), 6);
  ImGui::Dummy(ImVec2(0, 3));
  // A date holding ", " is split over two lines, with the comma kept on the first; nothing is
  // drawn after it when nothing follows.
  auto [date, time] = clips::clip_date_texts(entry.title);
  if (auto comma = date.find(", "); comma != std::string::npos) {
    label_strong(date.substr(0, comma) + ",", 12);
    if (comma + 2 < date.size()) label_strong(date.substr(comma + 2), 12);
  } else {
    label_strong(date, 12);
  }
  if (!time.empty()) label(time, 11.5f);
  auto duration = state.durations.find(entry.path);
  // Shows "–" until the thumbnail worker has reported the clip's duration.
  single_line("⏱ " + (duration != state.durations.end() ? clip_time_text(duration->second) : std::string("–")), 11, w);
  single_line("💾 " + size_text(entry.size_bytes), 11, w);
  single_line("📂 " + (entry.profile_name.empty() ? tr("clips.deleted_profile") : entry.profile_name), 11, w);
  ImGui::PopStyleVar();
  ImRect rect = end_frame();
  ImGui::EndGroup();
  // A click counts only when the tile's window is hovered as well, so a window lying over the tile
  // does not pass the click through.
  bool clicked = ImGui::IsMouseHoveringRect(rect.Min, rect.Max) && ImGui::IsWindowHovered() &&
                 ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  visible = ImGui::IsRectVisible(rect.Min, rect.Max);
  ImGui::PopID();
  return clicked;
}

std::optional<fs::path> clips_grid(App &app, int per_row, Color accent, Color panel) {
  ClipsPageState &state = app.clips_page;
  // The child window is the list column: T = floor((L - 16 - (N - 1) * 6) / N).
  float tile = std::floor((ImGui::GetWindowWidth() - 16 - float(per_row - 1) * 6) / float(per_row));
  std::optional<fs::path> clicked;
  std::vector<fs::path> visible_paths;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 6));
  for (std::size_t i = 0; i < state.clips.size(); ++i) {
    // Every tile but the first of a row stays on the row with 6 points of spacing.
    if (i % std::size_t(per_row) != 0) ImGui::SameLine(0, 6);
    bool visible = false;
    if (clip_tile(app, state.clips[i], tile, accent, panel, visible)) clicked = state.clips[i].path;
    if (visible) visible_paths.push_back(state.clips[i].path);
  }
  ImGui::PopStyleVar();
  // Thumbnails are asked for only after the loop and only for tiles on screen; repeats are dropped
  // in request_clip_thumbnail.
  for (const auto &path : visible_paths) request_clip_thumbnail(app, path);
  return clicked;
}

void delete_clip(App &app, const fs::path &path) {
  close_clip_player(app);
  // The player's workers are joined on closing, so the files are free now.
  if (std::error_code ec = clips::delete_clip_files(path))
    app.error_notice(tr_with("clips.delete_failed", {ec.message()}));
  else
    app.info_notice(tr("clips.deleted"));
  // The confirmation is cleared and the list rebuilt whether or not deletion succeeded.
  app.clips_page.delete_confirm.reset();
  list_clips(app.clips_page, clone_profiles(app.profiles));
}

} // namespace

void list_clips(ClipsPageState &state, const std::vector<Profile> &profiles) {
  state.clips = clips::gather_clips(profiles);
  state.listed = true;
}

std::string clip_time_text(double seconds) {
  // saturate turns negatives into 0, and fractions are dropped: 65.9 -> 65 -> "1:05".
  std::uint64_t whole = clips::saturate(seconds);
  char text[48];
  std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(whole / 60),
                static_cast<unsigned long long>(whole % 60));
  return text;
}

void close_clip_player(App &app) {
  ClipsPageState &state = app.clips_page;
  // The texture is released only when a renderer exists, but the pointer is cleared either way.
  if (state.player_texture && app.ctx.renderer) app.ctx.renderer->release_texture(state.player_texture);
  state.player_texture = nullptr;
  state.player.reset();
}

void open_clip_player(App &app, const fs::path &path) {
  ClipsPageState &state = app.clips_page;
  // The new player is opened before the old one closes; if opening fails, the old one is still
  // closed and none stays open.
  auto player =
      clips::open_clip_player(path, state.speed, state.volume, app.ctx.repaint, platform::open_default_audio_output);
  close_clip_player(app);
  if (player) state.player = std::move(*player);
}

void stop_clips_page(ClipsPageState &state) {
  // The player ends first; dropping the request sender lets the worker's receive loop end before
  // the join, and the results receiver goes last.
  state.player.reset();
  state.thumbnail_requests.reset();
  if (state.thumbnail_worker.joinable()) state.thumbnail_worker.join();
  state.thumbnail_results.reset();
}

void show_in_folder(const fs::path &path) {
  // Falls back to opening the parent folder when selecting the file fails.
  if (platform::show_file_selected(path)) return;
  if (path.has_parent_path()) (void)platform::open_path(path.parent_path());
}

void clips_page(App &app) {
  ClipsPageState &state = app.clips_page;
  const Color accent = opaque(app.settings.theme.accent), panel = opaque(app.settings.theme.panel);
  // Listing happens once lazily; after that, only Refresh, an export or a deletion renews it.
  if (!state.listed) list_clips(state, clone_profiles(app.profiles));
  drain_clip_thumbnails(app);
  take_clip_export_result(app);
  page_header(tr("clips.title"), tr("clips.subtitle"));
  clips_header_buttons(app);
  ImGui::Dummy(ImVec2(0, 8));
  if (state.clips.empty()) {
    begin_frame(card_frame_style(panel));
    label_wrapped(tr("clips.none"));
    end_frame();
    return;
  }
  Keys keys;
  // Keys are ignored while text is typed or any widget is active, so typing or dragging does not
  // steer the player.
  if (!ImGui::GetIO().WantTextInput && ImGui::GetActiveID() == 0) keys = clip_player_keys();
  std::optional<fs::path> select;
  if (keys.step != 0) {
    const fs::path *open = open_path(state);
    auto it =
        open ? std::ranges::find_if(state.clips, [&](const auto &e) { return e.path == *open; }) : state.clips.end();
    // With no open clip, or one no longer listed, any step selects the first clip.
    if (it == state.clips.end()) {
      select = state.clips[0].path;
    } else {
      // The step is clamped to the list: at index 0, up stays at 0.
      auto i =
          std::clamp<std::ptrdiff_t>(it - state.clips.begin() + keys.step, 0, std::ptrdiff_t(state.clips.size()) - 1);
      select = state.clips[std::size_t(i)].path;
    }
  }
  ImVec2 avail = ImGui::GetContentRegionAvail();
  PanelRequests requests;
  clips_columns(
      avail.x, avail.y,
      [&](int per_row) {
        if (auto clicked = clips_grid(app, per_row, accent, panel)) select = clicked;
      },
      [&] {
        // The panel gets the height less 6 points.
        requests = clip_player_view(app, keys.toggle, keys.seek, avail.y - 6);
        if (!state.player) {
          begin_frame(card_frame_style(panel));
          label_wrapped(tr("clips.pick"));
          end_frame();
        }
      });
  // A panel request overrides a tile click or key step from the same frame.
  if (requests.select) select = requests.select;
  // Reopening happens only for a different path, and any pending delete confirmation is dropped.
  if (select && (!state.player || state.player->path != *select)) {
    state.delete_confirm.reset();
    open_clip_player(app, *select);
  }
  if (requests.remove) {
    delete_clip(app, *requests.remove);
    // This frame still shows the deleted clip; draw the new list without waiting for input.
    if (app.ctx.repaint) app.ctx.repaint();
  }
}

} // namespace ke::ui
