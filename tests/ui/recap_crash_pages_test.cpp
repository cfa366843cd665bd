// The Recap and Crash logs pages drawn whole, with and without data.
#include <gtest/gtest.h>

#include "config/paths.hpp"
#include "headless.hpp"
#include "support/temp_dir.hpp"

namespace ke::test {
namespace {

namespace fs = std::filesystem;
using ui::App;
using ui::Page;
using PageFrames = HeadlessFrames;

// Writes instances/<game>/tamsor/recap/<start>.json with the start time placed first, then the
// caller's fields.
void write_session(const std::string &game, std::int64_t start, const std::string &body) {
  write_text(data_path("instances") / game / "tamsor" / "recap" / (std::to_string(start) + ".json"),
             "{\"start\": " + std::to_string(start) + ", " + body + "}");
}

TEST_F(PageFrames, recap_page_loads_sessions_once_and_draws_the_cards) {
  App app = App::create({});
  app.page = Page::Recap;
  // The number returned with no sessions is kept as the baseline for the drawn cards.
  const int empty = frames(app);
  EXPECT_TRUE(app.recap_sessions.empty());
  const UtcDate today = utc_today(system_clock_unix_ms());
  // The page opens on the current UTC month and on tab 0.
  ASSERT_EQ(app.recap_period, RecapPeriod::month_of(today.year, today.month));
  EXPECT_EQ(app.recap_tab, 0);

  // Sessions of this month and of the month before, in two game folders.
  const std::int64_t now = system_clock_unix_ms();
  // 40 days is longer than any month, so this session never falls in the current month.
  const std::int64_t month_before = now - 40LL * 86'400'000;
  write_session("a", now - 1000, R"("server": "sp_1", "name": "Home", "ticks": 72000, "slots": [5, 9],
    "stats": {"walk_one_cm": 4219500, "deaths": 1, "mob_kills": 3}, "placed": {"minecraft:stone": 4})");
  write_session("b", month_before, R"("server": "mp", "name": "Server", "ticks": 36000)");
  // Still inside the 10 seconds: nothing is read again.
  frames(app);
  EXPECT_TRUE(app.recap_sessions.empty());

  // A load time of minus infinity makes a reload due whatever the clock reads.
  app.recap_loaded_at = -std::numeric_limits<double>::infinity();
  const int full = frames(app);
  // Both sessions are loaded, including the one outside the selected month.
  EXPECT_EQ(app.recap_sessions.size(), 2u);
  EXPECT_GT(full, empty);

  // Three months back is past both sessions, so the page draws a period with no cards.
  app.recap_period = app.recap_period->previous().previous().previous();
  EXPECT_GT(frames(app), 0);
  app.recap_tab = 1;
  // Tab 1 is drawn with a whole year as its period.
  app.recap_period = RecapPeriod::year_of(today.year);
  EXPECT_GT(frames(app), 0);
}

TEST_F(PageFrames, crash_logs_page_reads_the_list_on_first_view_and_selects_the_newest) {
  App app = App::create({});
  app.page = Page::Crashes;
  const int empty = frames(app);
  // The first view marks the list loaded even when the folder holds nothing.
  EXPECT_TRUE(app.crash_page.loaded);
  EXPECT_TRUE(app.crash_page.entries.empty());

  const fs::path dir = data_path("crashlogs");
  write_text(dir / "crash-2026-03-07_21-05-09.txt", "Profile: A\nExit code: 1\nReason: Boom\n");
  write_text(dir / "crash-2026-03-08_21-05-09.txt", "Profile: B\nExit code: -1 (native JVM crash)\nReason: \n");
  // The list is read only on the events that ask for it.
  frames(app);
  EXPECT_TRUE(app.crash_page.entries.empty());

  // Asking for the list directly stands in for the events that would ask for it.
  refresh_crash_list(app.crash_page);
  const int full = frames(app);
  EXPECT_GT(full, empty);
  // The file names carry their time, and the 03-08 file is newer than the 03-07 one.
  EXPECT_EQ(app.crash_page.selected, dir / "crash-2026-03-08_21-05-09.txt");
  EXPECT_EQ(app.crash_page.text, "Profile: B\nExit code: -1 (native JVM crash)\nReason: \n");
}

TEST_F(PageFrames, the_report_card_fits_its_column_without_a_scroll_bar) {
  App app = App::create({});
  app.page = Page::Crashes;
  write_text(data_path("crashlogs") / "crash-2026-03-07_21-05-09.txt", "Profile: A\nExit code: 1\nReason: Boom\n");
  // Three display sizes, so the card is checked at, below and above a middle size.
  for (const ImVec2 display : {ImVec2(1180, 760), ImVec2(900, 600), ImVec2(1600, 1000)}) {
    ImGui::GetIO().DisplaySize = display;
    frames(app);
    const ImGuiWindow *column = child_area("crash-detail");
    ASSERT_NE(column, nullptr);
    // The buttons and the whole card, its bottom margin and border included.
    EXPECT_LE(column->ContentSize.y, column->Size.y) << display.x << "x" << display.y;
    EXPECT_FALSE(column->ScrollbarY) << display.x << "x" << display.y;
  }
}

} // namespace
} // namespace ke::test
