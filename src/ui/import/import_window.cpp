/*
 * Draws the import window's content and turns what the user clicked into import jobs.
 * host_import_window runs the content through the caller's show function, which fills an
 * ImportRequests; only after drawing does start_requested_import act on it. The launcher scan runs
 * as a job. Clearing app.import.candidates makes the window show the spinner until the candidates
 * hold a value again. Candidates are grouped by source in kImportSources order and filtered by a
 * lower-case substring of their names.
 */
#include "ui/import/import_window.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include "core/text.hpp"
#include "i18n/i18n.hpp"
#include "import/jobs.hpp"
#include "platform/dialogs/dialogs.hpp"
#include "ui/shell/fonts.hpp"
#include "ui/shell/widgets/widgets.hpp"

namespace ke::ui {
namespace {

constexpr float kSmallText = 12.5f;

void start_scan_job(App &app) {
  // Clearing the candidates first makes the window show the spinner, not stale results, while the
  // new scan runs.
  app.import.candidates.reset();
  // user_launcher_bases is called inside the job, not in the drawing frame.
  start_job(app.job_link(), [](const JobLink &link) { scan_launchers_job(link, user_launcher_bases()); });
}

void import_from_file_section(App &app, ImportRequests &requests) {
  // The file button is disabled while the launcher is busy, but its tooltip still shows thanks to
  // the AllowWhenDisabled hover flag.
  begin_disabled(app.busy);
  if (button("\U0001F4C4 " + tr("import.from_file"))) requests.from_file = true;
  end_disabled();
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s", prepare_text(tr("import.from_file_hint")).c_str());
  ImGui::SameLine();
  if (button("\U0001F504 " + tr("import.rescan"))) start_scan_job(app);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(160);
  // The filter is edited as typed and lower-cased only where the list uses it.
  ImGui::InputTextWithHint("##import-filter", prepare_text(tr("import.filter")).c_str(), &app.import.filter);
}

void import_options(App &app) {
  // The state stores negated flags (skip_*), so each checkbox works on an inverted copy and writes
  // back only when it changes.
  bool copy_worlds = !app.import.skip_worlds;
  if (checkbox(tr("import.copy_worlds"), &copy_worlds)) app.import.skip_worlds = !copy_worlds;
  ImGui::SameLine();
  bool autofix = !app.import.skip_autofix;
  if (checkbox(tr("import.autofix"), &autofix)) app.import.skip_autofix = !autofix;
  hover_text(tr("import.autofix_hint"));
}

void import_scanning_view(const App &app) {
  spinner(ImGui::GetFrameHeight(), opaque(app.settings.theme.text));
  ImGui::SameLine();
  label(tr("import.scanning"));
  // The spinner turns only while frames are drawn.
  if (app.ctx.repaint_after) app.ctx.repaint_after(1.0 / 30);
}

bool import_button(const App &app, Color accent) {
  const std::string text = tr("import.import");
  const float width = text_size(text, 14.5f).x + ImGui::GetStyle().FramePadding.x * 2;
  // Right-aligns the button: its width is measured at size 14.5 plus two frame paddings and placed
  // at the region's right edge. It is never placed left of the cursor, so on a narrow row it
  // simply follows the texts.
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetContentRegionMax().x - width));
  ImGui::PushStyleColor(ImGuiCol_Button, u32(accent));
  ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32_WHITE);
  begin_disabled(app.busy);
  bool clicked = button(text);
  end_disabled();
  ImGui::PopStyleColor(2);
  return clicked;
}

void import_candidate_row(const App &app, const ImportCandidate &c, Color accent, ImportRequests &requests) {
  // The texts sit on the middle of the row's button.
  ImGui::AlignTextToFramePadding();
  label_strong(c.name);
  ImGui::SameLine();
  std::string facts;
  // Without a game version the row reads the auto-detect text. With a version it reads "version ·
  // loader", or "version · auto" when there is no loader.
  if (!c.game_version)
    facts = tr("import.auto_detect");
  else if (c.loader)
    facts = *c.game_version + " · " + std::string(loader_name(*c.loader));
  else
    facts = *c.game_version + " · " + tr("import.auto");
  label_weak(facts, kSmallText);
  ImGui::SameLine();
  label_weak(tr_with("import.mods", {std::to_string(c.mod_count)}), kSmallText);
  // A click copies the whole candidate into the requests, so the import does not depend on the
  // list staying as it is.
  if (import_button(app, accent)) requests.chosen = c;
}

void import_candidate_list(const App &app, const std::vector<ImportCandidate> &candidates,
                           const std::string &lower_filter, Color accent, ImportRequests &requests) {
  for (ImportSource source : kImportSources) {
    auto matching = matching_candidates(candidates, source, lower_filter);
    if (matching.empty()) continue;
    label(std::string(import_source_label(source)) + " (" + std::to_string(matching.size()) + ")", 14.5f, accent);
    for (std::size_t i = 0; i < matching.size(); ++i) {
      // The ID combines source and index, so rows at the same index under different sources never
      // collide, as long as a source has fewer than 100000 matches.
      ImGui::PushID(static_cast<int>(static_cast<std::size_t>(source) * 100000 + i));
      import_candidate_row(app, *matching[i], accent, requests);
      ImGui::PopID();
    }
    ImGui::Dummy(ImVec2(0, 8));
  }
}

// The shell's part after drawing: a picked file or a chosen candidate starts its
// import job with the launcher busy, the window closed and the Profiles page shown.
void start_requested_import(App &app, const ImportRequests &requests) {
  if (requests.from_file) {
    // Modal: the frame waits for the user's choice.
    if (auto file = platform::pick_file({{tr("import.pack_files"), {"mrpack", "zip"}}})) {
      ImportPackJobInput input{*file, app.settings.curseforge_api_key, !app.import.skip_autofix};
      app.import.open = false;
      app.page = Page::Profiles;
      // The busy job is begun before the window is closed and the import is started, and its label
      // names the picked file.
      JobLink link = app.begin_busy_job(tr_with("import.importing", {file_name_text(*file)}));
      start_job(std::move(link), [input = std::move(input)](const JobLink &job) { import_pack_job(job, input); });
    }
  }
  if (requests.chosen) {
    ImportJobInput input{*requests.chosen, app.settings.curseforge_api_key, !app.import.skip_worlds,
                         !app.import.skip_autofix};
    app.import.open = false;
    app.page = Page::Profiles;
    JobLink link = app.begin_busy_job(tr_with("import.importing", {input.candidate.name}));
    start_job(std::move(link), [input = std::move(input)](const JobLink &job) { import_job(job, input); });
  }
}

} // namespace

void start_launcher_scan(App &app) {
  app.import.open = true;
  start_scan_job(app);
}

std::vector<const ImportCandidate *> matching_candidates(const std::vector<ImportCandidate> &candidates,
                                                         ImportSource source, const std::string &lower_filter) {
  std::vector<const ImportCandidate *> out;
  for (const ImportCandidate &c : candidates) {
    if (c.source != source) continue;
    // An empty filter matches every candidate of the source. The returned pointers point into
    // candidates and hold only while that vector is left unchanged.
    if (lower_filter.empty() || text::to_lower(c.name).find(lower_filter) != std::string::npos) out.push_back(&c);
  }
  return out;
}

void import_window(App &app, Color accent, ImportRequests &requests) {
  label_weak(tr("import.hint"));
  ImGui::Dummy(ImVec2(0, 4));
  import_from_file_section(app, requests);
  import_options(app);
  ImGui::Separator();
  // No value yet means the scan is still running, and an empty list means the scan found nothing.
  if (!app.import.candidates) {
    import_scanning_view(app);
  } else if (app.import.candidates->empty()) {
    label_weak(tr("import.none_found"));
  } else {
    const std::string lower_filter = text::to_lower(app.import.filter);
    ImGui::BeginChild("##import-candidates");
    import_candidate_list(app, *app.import.candidates, lower_filter, accent, requests);
    ImGui::EndChild();
  }
}

void host_import_window(App &app, const std::function<bool(const std::function<void()> &body)> &show) {
  if (!app.import.open) return;
  ImportRequests requests;
  const Color accent = opaque(app.settings.theme.accent);
  // show returning false means the user closed the window. Requests made in that same frame are
  // still started below.
  if (!show([&] { import_window(app, accent, requests); })) app.import.open = false;
  start_requested_import(app, requests);
}

} // namespace ke::ui
