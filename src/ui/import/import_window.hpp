#pragma once
// The import window: other launchers' instances found by the scan, grouped by
// launcher and filtered, and the modpack-file button. The window only records what
// the user asked for; the host starts the import after drawing.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "import/candidate.hpp"
#include "ui/shell/app.hpp"
#include "ui/shell/colors.hpp"

namespace ke::ui {

// Opens the window and starts a fresh scan (the list shows the spinner until it ends).
void start_launcher_scan(App &app);

// What the window's controls asked for in one frame.
struct ImportRequests {
  bool from_file = false;
  std::optional<ImportCandidate> chosen;
};

// The window's content.
void import_window(App &app, Color accent, ImportRequests &requests);

// The candidates of one launcher whose lower-case name contains the lower-case
// filter (given already in lower case), in list order.
std::vector<const ImportCandidate *> matching_candidates(const std::vector<ImportCandidate> &candidates,
                                                         ImportSource source, const std::string &lower_filter);

// The whole window for one frame as the frame hosts it: shown through `show`
// (false when closed), then the import the user asked for is started.
void host_import_window(App &app, const std::function<bool(const std::function<void()> &body)> &show);

} // namespace ke::ui
