#pragma once
// The Settings page: every field of the settings, the companion profile, the
// native plug-ins; settings.json is written in the frame of a change.

#include "ui/shell/app.hpp"

namespace ke::ui {

void settings_page(App &app);

} // namespace ke::ui
