#pragma once
// The autofix report window: a summary, one coloured collapsible section per list
// of the report, and where the replaced files went.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "autofix/report.hpp"
#include "ui/shell/colors.hpp"

namespace ke::ui {

struct App;

// Sections of 31 rows and more start closed.
inline constexpr std::size_t kOpenSectionRowLimit = 31;

// "old  →  new"
std::string updated_row(const std::pair<std::string, std::string> &update);

// "{updated} updated · {ok} already fine · {disabled} disabled · {deps} dependencies added"
std::string autofix_summary(const AutofixReport &report);
// Files went to "mods_backup" only for updates and duplicates.
bool shows_backup_hint(const AutofixReport &report);

// One section: nothing for no rows, else a header "title (count)" in the colour and
// one label per row while open. Returns whether the section is open.
bool autofix_report_rows(std::string_view title, Color color, const std::vector<std::string> &rows);
bool autofix_report_rows(std::string_view title, Color color,
                         const std::vector<std::pair<std::string, std::string>> &rows);

void autofix_report_sections(const AutofixReport &report);
void autofix_report_window(const AutofixReport &report);

} // namespace ke::ui
