// The trim and export row with its job, and the thumbnail worker of the tiles.
#include <imgui.h>

#include <cmath>

#include "app/job.hpp"
#include "core/text.hpp"
#include "gpu/gpu.hpp"
#include "i18n/i18n.hpp"
#include "ui/clips/clips.hpp"
#include "ui/shell/fonts.hpp"
#include "ui/shell/widgets/widgets.hpp"

namespace ke::ui {
namespace {

namespace fs = std::filesystem;

// Takes paths until the request channel yields nothing. A clip that fails to open or decode is
// skipped without a result, and since each path is asked only once it never gets a thumbnail.
void clip_thumbnail_thread(Receiver<fs::path> requests, Sender<ClipThumbnail> results, RepaintHandle repaint) {
  while (auto path = requests.recv()) {
    auto clip = clips::open_clip(*path);
    if (!clip) continue;
    // The middle frame is decoded, e.g. frame 150 of 300.
    auto frame = clips::decode_clip_frame(*clip, clip->frame_count() / 2, 0);
    if (!frame) continue;
    // The picture is scaled to 240 pixels wide and sent with the clip's duration; repaint wakes
    // the interface to take it.
    results.send({*path, clips::downscale_to_width(*frame, 240), clip->duration()});
    if (repaint) repaint();
  }
}

} // namespace

bool trim_export_controls(clips::ClipPlayer &player, const std::optional<ClipExportTask> &export_job) {
  const double d = player.duration();
  label_weak(tr("clips.cut"), 12);
  ImGui::SameLine();
  // The start stays at least one frame before the end: with fps 30 and end 10 s, start is at most
  // about 9.967 s.
  if (button(tr("clips.cut_start"))) player.trim_start = std::min(player.position, player.trim_end - 1 / player.fps);
  hover_text(tr("clips.cut_hint"));
  ImGui::SameLine();
  if (button(tr("clips.cut_end")))
    player.trim_end = std::min(std::max(player.position, player.trim_start + 1 / player.fps), d);
  hover_text(tr("clips.cut_hint"));
  ImGui::SameLine();
  if (button("↺")) {
    player.trim_start = 0;
    player.trim_end = d;
  }
  hover_text(tr("clips.cut_reset"));
  ImGui::SameLine();
  std::string range = clip_time_text(player.trim_start) + " – " + clip_time_text(player.trim_end) + " (" +
                      clip_time_text(player.trim_end - player.trim_start) + ")";
  std::string prepared = prepare_text(range);
  wrap_before(ImGui::CalcTextSize(prepared.c_str()).x);
  ImGui::PushFont(mono_font(12));
  ImGui::TextUnformatted(prepared.c_str());
  ImGui::PopFont();
  ImGui::SameLine();
  if (!export_job) {
    bool clicked = button(tr("clips.export"));
    hover_text(tr("clips.export_hint"));
    return clicked;
  }
  // The worker's counter only feeds the bar, so a relaxed load is enough.
  float done = float(export_job->frames_done->load(std::memory_order_relaxed));
  ImGui::ProgressBar(std::min(1.0f, done / float(export_job->total_frames)), ImVec2(120, 0), "");
  return false;
}

void start_clip_export(App &app) {
  ClipsPageState &state = app.clips_page;
  if (!state.player) return;
  const clips::ClipPlayer &player = *state.player;
  // Seconds become frame numbers by rounding: 2.5 s at 30 fps -> 75; the end is capped at the
  // clip's frame count.
  std::uint64_t start = clips::saturate(std::round(player.trim_start * player.fps));
  std::uint64_t end = std::min(player.frame_count, clips::saturate(std::round(player.trim_end * player.fps)));
  auto [tx, rx] = make_channel<clips::ClipExportResult>();
  auto frames_done = std::make_shared<std::atomic<std::uint64_t>>(0);
  RepaintHandle repaint = app.ctx.repaint;
  // The job gets copies of the path, masks and frame range, so it does not read the player while
  // exporting.
  start_job(app.job_link(), [tx = std::move(tx), source = player.path, frames_done, repaint, start, end,
                             hidden = player.hidden_layers, muted = player.muted_tracks](const JobLink &) {
    tx.send(clips::run_clip_export(source, start, end, hidden, muted, *frames_done));
    if (repaint) repaint();
  });
  // total_frames falls back to 1 for an empty range, so the progress division never uses 0.
  state.export_job = ClipExportTask{std::move(rx), frames_done, end > start ? end - start : 1};
}

void take_clip_export_result(App &app) {
  ClipsPageState &state = app.clips_page;
  if (!state.export_job) return;
  auto result = state.export_job->result.try_recv();
  // While nothing has arrived, a frame is asked for in 0.1 s to poll again.
  if (!result) {
    if (app.ctx.repaint_after) app.ctx.repaint_after(0.1);
    return;
  }
  // The job is cleared before ok is checked, so Export returns after failures too.
  state.export_job.reset();
  if (!result->ok) {
    app.error_notice(tr_with("clips.export_failed", {result->message}));
    return;
  }
  app.info_notice(tr_with("clips.export_done", {text::decode_utf8_lossy(result->output.filename().string())}));
  list_clips(state, clone_profiles(app.profiles));
}

void request_clip_thumbnail(App &app, const fs::path &path) {
  ClipsPageState &state = app.clips_page;
  // A path already in the set returns here, so each is sent at most once per run, even if it
  // produced nothing.
  if (!state.thumbnails_asked.insert(path).second) return;
  // The worker thread and its two channels are made on the first request.
  if (!state.thumbnail_requests) {
    auto [request_tx, request_rx] = make_channel<fs::path>();
    auto [result_tx, result_rx] = make_channel<ClipThumbnail>();
    state.thumbnail_worker =
        std::jthread(clip_thumbnail_thread, std::move(request_rx), std::move(result_tx), app.ctx.repaint);
    state.thumbnail_requests = std::move(request_tx);
    state.thumbnail_results = std::move(result_rx);
  }
  state.thumbnail_requests->send(path);
}

void drain_clip_thumbnails(App &app) {
  ClipsPageState &state = app.clips_page;
  if (!state.thumbnail_results) return;
  while (auto thumb = state.thumbnail_results->try_recv()) {
    // The duration is kept even when the picture is unusable.
    state.durations[thumb->path] = thumb->duration_secs;
    // A picture that came out 0 pixels high is no thumbnail: the tile keeps its placeholder.
    if (thumb->image.height == 0 || thumb->image.width == 0 || !app.ctx.renderer) continue;
    // Indexing inserts a null slot for a new path, and a texture already in the slot is released
    // before it is replaced.
    gpu::Texture *&slot = state.thumbnails[thumb->path];
    if (slot) app.ctx.renderer->release_texture(slot);
    slot = app.ctx.renderer->create_texture(thumb->image.rgba, int(thumb->image.width), int(thumb->image.height),
                                            gpu::Sampler::Linear);
  }
}

} // namespace ke::ui
