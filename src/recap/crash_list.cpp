/*
 * Lists crash reports from the data folder's crashlogs directory and keeps the crash page's state
 * in step with the disk. list_crash_logs gathers .txt files in descending path order and reads a
 * few labelled fields from each one. refresh_crash_list replaces the entries and drops the cached
 * text; settle_crash_selection then picks a listed report and loads its text. Both delete
 * functions remove files and then refresh the same way.
 */
#include "recap/crash_list.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>

#include "config/paths.hpp"
#include "core/files.hpp"
#include "core/text.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;

// Only the first lines of a report carry its labels.
constexpr std::size_t kSummaryLines = 12;

std::string display_time(const fs::path &path) {
  std::string stem = path.stem().native();
  // A name that is not UTF-8 gives an empty title. Repeated crash- prefixes are all stripped
  // before dated_title formats the rest.
  if (!text::is_valid_utf8(stem)) return {};
  std::string_view rest = stem;
  while (rest.starts_with("crash-")) rest.remove_prefix(6);
  return text::dated_title(rest);
}

std::string label_value(const std::vector<std::string_view> &lines, std::string_view label) {
  // The first line that starts with the label wins, and its value is the rest trimmed of Unicode
  // spaces. Example: "Exit code: 1" gives "1".
  for (std::string_view line : lines)
    if (line.starts_with(label)) return std::string(text::trim_unicode_space(line.substr(label.size())));
  return {};
}

std::string utf8_text(const fs::path &path) {
  auto bytes = read_file(path);
  // Unreadable or non-UTF-8 files read as empty, so their summaries have blank fields.
  if (!bytes || !text::is_valid_utf8(*bytes)) return {};
  return std::move(*bytes);
}

std::vector<CrashSummary> load_crash_summaries(const std::vector<fs::path> &paths) {
  std::vector<CrashSummary> summaries;
  summaries.reserve(paths.size());
  for (const fs::path &path : paths) {
    const std::string content = utf8_text(path);
    auto lines = text::split_lines(content);
    // The lines are views into content, so they are used before content goes out of scope at the
    // end of the iteration.
    if (lines.size() > kSummaryLines) lines.resize(kSummaryLines);
    summaries.push_back(CrashSummary{path, display_time(path), label_value(lines, "Profile:"),
                                     label_value(lines, "Exit code:"), label_value(lines, "Reason:")});
  }
  return summaries;
}

} // namespace

std::vector<CrashSummary> list_crash_logs() {
  std::vector<fs::path> paths;
  std::error_code ec;
  fs::directory_iterator it(data_path("crashlogs"), ec);
  if (!ec) {
    // An error while advancing stops the scan with the paths gathered so far; if the folder cannot
    // be opened, the list stays empty.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      // path::extension gives "" for ".txt" itself, which is not a report.
      if (it->path().extension() == ".txt") paths.push_back(it->path());
    }
  }
  // Descending order puts names with larger stamps first.
  std::sort(paths.begin(), paths.end(), [](const fs::path &a, const fs::path &b) { return a > b; });
  return load_crash_summaries(paths);
}

void refresh_crash_list(CrashPageState &state) {
  state.entries = list_crash_logs();
  state.loaded = true;
  // Resetting text_path makes the next settle reload the text, even when the selection is
  // unchanged.
  state.text_path.reset();
}

void settle_crash_selection(CrashPageState &state) {
  if (state.entries.empty()) return;
  // A selection that has vanished from the disk falls back to the first entry.
  const bool listed = state.selected && std::any_of(state.entries.begin(), state.entries.end(),
                                                    [&](const CrashSummary &e) { return e.path == *state.selected; });
  if (!listed) state.selected = state.entries.front().path;
  // The text is reread only when the selection moves, not on every call.
  if (state.text_path != state.selected) {
    state.text = utf8_text(*state.selected);
    state.text_path = state.selected;
  }
}

void delete_crash_report(CrashPageState &state, const fs::path &path) {
  std::error_code ignored;
  fs::remove(path, ignored);
  // Clearing the selection lets the next settle choose the first remaining report.
  state.selected.reset();
  refresh_crash_list(state);
}

void delete_all_crash_reports(CrashPageState &state) {
  std::error_code ignored;
  // Only the reports listed in the state are deleted; files that appeared since the last refresh
  // are kept.
  for (const CrashSummary &entry : state.entries) fs::remove(entry.path, ignored);
  state.selected.reset();
  refresh_crash_list(state);
}

} // namespace ke
