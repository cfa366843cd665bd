#pragma once
// The Recap page: the period switch, the headline with the play time, the
// statistic cards, the ranked lists and the hotbar slots.

#include "recap/cards.hpp"
#include "ui/shell/app.hpp"
#include "ui/shell/colors.hpp"

namespace ke::ui {

// Once per frame while the page is shown; `now` is the interface clock in seconds.
void recap_page_flow(App &app, double now);

// ---- The page's pieces (recap_page.cpp) ----
void recap_period_switch(App &app, const UtcDate &today);
void recap_page(const RecapTotals &cur, const RecapTotals &prev, const RecapPeriod &period, Color accent, Color panel);
void recap_header(const RecapTotals &cur, const RecapTotals &prev);
// A statistic card around `body`, at the full available width.
void recap_panel(Color panel, const std::function<void()> &body);
void recap_card_panel(Color panel, const RecapCardContent &content);
// Pads the content begun at cursor height `top` to at least `height`.
void reserve_height(float top, float height);

// ---- The cards' contents (recap_cards.cpp) ----
void playtime_card(const RecapTotals &cur, const RecapTotals &prev, const RecapPeriod &period);
void recap_card_rows(const RecapTotals &cur, const RecapTotals &prev, Color accent, Color panel);
void top_servers_block(const RecapTotals &cur, Color accent);
void top_slot_block(const RecapTotals &cur, Color accent);
void top_blocks_block(const RecapTotals &cur, Color accent);
void bar_rows(const std::vector<RecapBarRow> &rows, Color accent);

} // namespace ke::ui
