#pragma once
// The frame's parts, each drawn by App::update in this order.

#include "ui/shell/app.hpp"
#include "ui/shell/colors.hpp"

namespace ke::ui {

// The side panel's content: account area, page rows, footer.
void navigation_panel(App &app, Color panel, Color text);
// The account popup's entries.
void account_menu(App &app);
// The panel's footer, laid out from the bottom up.
void side_panel_footer(App &app, Color accent, bool room, Color panel);
// The status area's content: the busy row and progress bar, or the notice.
void status_bar(App &app, Color panel);
// The central panel's content: the current page.
void page_dispatcher(App &app);

// The side panel's footer needs this much height for the banner to show.
bool banner_has_room(float available_height, float width, bool game_running);

} // namespace ke::ui
