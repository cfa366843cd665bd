/*
 * Draws the autofix report as a summary line, a scrolling column of coloured collapsible sections
 * and, when files were moved aside, a backup hint. autofix_report_sections lays out the report's
 * lists in a fixed order. Lists of old/new pairs are first flattened into "old → new" text, then
 * share the one string overload.
 */
#include "ui/autofix/report_window.hpp"

#include <imgui.h>

#include "i18n/i18n.hpp"
#include "ui/shell/fonts.hpp"
#include "ui/shell/widgets/widgets.hpp"

namespace ke::ui {
namespace {

constexpr Color kUpdatedColor{110, 200, 120, 255};
constexpr Color kDepsColor{110, 170, 230, 255};
constexpr Color kWarningColor{230, 180, 80, 255};
constexpr Color kGreyColor{160, 160, 160, 255};
constexpr Color kErrorColor{220, 80, 80, 255};

} // namespace

std::string updated_row(const std::pair<std::string, std::string> &update) {
  return update.first + "  \u2192  " + update.second;
}

std::string autofix_summary(const AutofixReport &report) {
  return tr_with("autofix.summary", {std::to_string(report.updated.size()), std::to_string(report.ok.size()),
                                     std::to_string(report.disabled.size()), std::to_string(report.deps_added.size())});
}

// True when at least one update or one duplicate is listed.
bool shows_backup_hint(const AutofixReport &report) { return !report.updated.empty() || !report.duplicates.empty(); }

bool autofix_report_rows(std::string_view title, Color color, const std::vector<std::string> &rows) {
  if (rows.empty()) return false;
  // The count is part of the header's label and so part of its ImGui ID; a section whose count
  // changes gets a new ID and loses its stored open state.
  const std::string header = prepare_text(std::string(title) + " (" + std::to_string(rows.size()) + ")");
  ImGui::PushStyleColor(ImGuiCol_Text, u32(color));
  // DefaultOpen only sets the first state; 30 rows open, 31 start closed.
  const ImGuiTreeNodeFlags flags = rows.size() < kOpenSectionRowLimit ? ImGuiTreeNodeFlags_DefaultOpen : 0;
  const bool open = ImGui::CollapsingHeader(header.c_str(), flags);
  ImGui::PopStyleColor();
  if (open)
    for (const std::string &row : rows) label(row);
  return open;
}

bool autofix_report_rows(std::string_view title, Color color,
                         const std::vector<std::pair<std::string, std::string>> &rows) {
  std::vector<std::string> texts;
  texts.reserve(rows.size());
  for (const auto &update : rows) texts.push_back(updated_row(update));
  return autofix_report_rows(title, color, texts);
}

// Sections with no rows draw nothing, so only the non-empty lists appear, in this order.
void autofix_report_sections(const AutofixReport &report) {
  autofix_report_rows(tr("autofix.updated"), kUpdatedColor, report.updated);
  autofix_report_rows(tr("autofix.deps_added"), kDepsColor, report.deps_added);
  autofix_report_rows(tr("autofix.disabled"), kWarningColor, report.disabled);
  autofix_report_rows(tr("autofix.duplicates"), kWarningColor, report.duplicates);
  autofix_report_rows(tr("autofix.unknown"), kGreyColor, report.unknown);
  autofix_report_rows(tr("autofix.errors"), kErrorColor, report.errors);
  autofix_report_rows(tr("autofix.ok"), kGreyColor, report.ok);
}

void autofix_report_window(const AutofixReport &report) {
  label(autofix_summary(report));
  ImGui::Separator();
  const bool hint = shows_backup_hint(report);
  // The hint keeps one line below the scroll area.
  const float below = hint ? ImGui::GetFrameHeightWithSpacing() : 0.0f;
  ImGui::BeginChild("##autofix-sections", ImVec2(0, -below));
  autofix_report_sections(report);
  ImGui::EndChild();
  if (hint) label(tr("autofix.backup_hint"));
}

} // namespace ke::ui
