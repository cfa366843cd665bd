#pragma once
// The crash reports in the crashlogs folder as the Crash logs page lists them,
// and the page's state.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ke {

struct CrashSummary {
  std::filesystem::path path;
  // From the file name: "DD.MM.YYYY hh:mm:ss" for a report name, else the name.
  std::string time;
  // The values of the report's first lines; empty when missing or unreadable.
  std::string profile;
  std::string exit_code;
  std::string reason;
};

struct CrashPageState {
  // Newest first.
  std::vector<CrashSummary> entries;
  // The selected report's whole text, read once per selection.
  std::string text;
  std::optional<std::filesystem::path> selected;
  std::optional<std::filesystem::path> text_path;
  bool loaded = false;
};

// The ".txt" files of the crashlogs folder, newest report first (names in
// descending byte order).
std::vector<CrashSummary> list_crash_logs();

// Reads the list again and forgets the cached text; the selection stays.
void refresh_crash_list(CrashPageState &state);

// Before drawing: a selection that is no longer listed moves to the newest report,
// and the selected report's text is read when the selection changed.
void settle_crash_selection(CrashPageState &state);

// Deletes the report (a failure leaves it listed), clears the selection and reads
// the list again.
void delete_crash_report(CrashPageState &state, const std::filesystem::path &path);
// The same for every listed file.
void delete_all_crash_reports(CrashPageState &state);

} // namespace ke
