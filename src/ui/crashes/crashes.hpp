#pragma once
// The Crash logs page: the reports newest first on the left, the selected one's
// text on the right, and the buttons that open, copy and delete them.

#include "ui/shell/app.hpp"

namespace ke::ui {

// Once per frame while the page is shown.
void crash_logs_page(App &app);

} // namespace ke::ui
