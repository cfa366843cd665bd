#pragma once
// The Clips page: the tile grid of every profile's clips on the left, the open
// clip's player with its trim and export row on the right.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "ui/shell/app.hpp"

namespace ke::ui {

// The page's frame, called by the page dispatcher.
void clips_page(App &app);

// Replaces the listing from the App's profiles (sets `listed`).
void list_clips(ClipsPageState &state, const std::vector<Profile> &profiles);

// Opens the clip as the page's player, closing any open one (none on failure).
void open_clip_player(App &app, const std::filesystem::path &path);
// Closes the player and releases its picture texture.
void close_clip_player(App &app);

// Minutes and seconds of a time, negative as 0: 65.9 -> "1:05".
std::string clip_time_text(double seconds);

// What the player panel asks of the page this frame.
struct PanelRequests {
  std::optional<std::filesystem::path> select;
  std::optional<std::filesystem::path> remove;
};
// The player panel (right column) with the frame's key results.
PanelRequests clip_player_view(App &app, bool toggle, double seek, float available_height);

// The trim and export row; true when Export was clicked.
bool trim_export_controls(clips::ClipPlayer &player, const std::optional<ClipExportTask> &export_job);
// Starts the export of the player's trim range with its masks.
void start_clip_export(App &app);
// Takes a finished export's result: the notice and, on success, a new listing.
void take_clip_export_result(App &app);

// Thumbnails: ask for a visible clip's picture once per run; turn arrived pictures
// into textures.
void request_clip_thumbnail(App &app, const std::filesystem::path &path);
void drain_clip_thumbnails(App &app);

// Ends the player's and the thumbnail worker's threads (at exit, before the
// libraries they use shut down).
void stop_clips_page(ClipsPageState &state);

// Shows the file selected in the desktop's file manager, else opens its folder.
void show_in_folder(const std::filesystem::path &path);

} // namespace ke::ui
