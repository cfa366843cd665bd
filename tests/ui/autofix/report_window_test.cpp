// The autofix report window in whole frames without a window: the message opens
// it, sections start open below 31 rows, and its close button clears the report.
#include <imgui_internal.h>

#include "i18n/i18n.hpp"
#include "ui/autofix/report_window.hpp"
#include "ui/headless.hpp"

namespace ke::test {
namespace {

using ui::App;

// Fixture that draws report widgets inside a bare one-frame window, and looks up the report window
// after whole App frames drawn by `frames`.
class AutofixReportWindow : public HeadlessFrames {
protected:
  // Runs `body` inside a plain window for one frame.
  template <class Body> void in_window(Body body) {
    // One complete frame from NewFrame to Render, so cursor positions read inside `body` are those
    // of a laid-out window.
    ImGui::NewFrame();
    ImGui::SetNextWindowSize(ImVec2(600, 700));
    ImGui::Begin("probe");
    body();
    ImGui::End();
    ImGui::Render();
  }

  // Dear ImGui hashes only the part after "###" into the window's ID, so the window is found
  // whatever visible title it shows.
  static ImGuiWindow *report_window() { return ImGui::FindWindowByName("###autofix-report"); }
};

// Jar names "mod0.jar", "mod1.jar" and so on, one per row; a count of 0 gives an empty list.
std::vector<std::string> names(std::size_t count) {
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < count; ++i) rows.push_back("mod" + std::to_string(i) + ".jar");
  return rows;
}

TEST_F(AutofixReportWindow, sections_start_open_below_31_rows_and_empty_ones_are_left_out) {
  struct Case {
    std::size_t rows;
    bool open;
  };
  // 30 rows is the last count that starts open and 31 the first that starts closed; 0 rows must
  // return false as well.
  for (const Case c : {Case{1, true}, Case{30, true}, Case{31, false}, Case{200, false}, Case{0, false}}) {
    // Starts as the opposite of the expected answer, so the check below passes only on the value
    // the call returned.
    bool open = !c.open;
    float height_before = 0, height_after = 0;
    in_window([&] {
      height_before = ImGui::GetCursorPosY();
      // The returned flag is whether the section is open in this frame; the colour is arbitrary.
      open = ui::autofix_report_rows("Section " + std::to_string(c.rows), ui::Color{1, 2, 3, 255}, names(c.rows));
      height_after = ImGui::GetCursorPosY();
    });
    EXPECT_EQ(open, c.open) << c.rows << " rows";
    // Equal cursor heights before and after show that the empty section drew no header and took no
    // space.
    if (c.rows == 0) {
      EXPECT_EQ(height_after, height_before) << "an empty section draws nothing";
    }
  }
}

TEST_F(AutofixReportWindow, an_updated_row_shows_both_names_around_an_arrow) {
  EXPECT_EQ(ui::updated_row({"a.jar", "b.jar"}), "a.jar  \u2192  b.jar");
  // FindGlyphNoFallback gives null when the glyph is missing from the 14.5 px font, where a plain
  // lookup would hand back the fallback glyph.
  EXPECT_NE(ui::font(14.5f)->FindGlyphNoFallback(0x2192), nullptr) << "the arrow is drawn, not a replacement";
}

TEST_F(AutofixReportWindow, summary_counts_and_the_backup_hint_follow_the_lists) {
  // The summary is translated text, so the language is fixed before its wording is compared.
  set_language("en");
  AutofixReport only_unknown;
  only_unknown.unknown = {"a.jar", "b.jar"};
  // Unknown jars have no count in the summary, and a report with only them shows no backup hint.
  EXPECT_EQ(ui::autofix_summary(only_unknown), "0 updated · 0 already fine · 0 disabled · 0 dependencies added");
  EXPECT_FALSE(ui::shows_backup_hint(only_unknown));

  AutofixReport mixed;
  mixed.updated = {{"a.jar", "b.jar"}};
  mixed.ok = {"c.jar", "d.jar"};
  mixed.disabled = {"e.jar", "f.jar", "g.jar"};
  mixed.deps_added = {"h.jar", "i.jar", "j.jar", "k.jar"};
  EXPECT_EQ(ui::autofix_summary(mixed), "1 updated · 2 already fine · 3 disabled · 4 dependencies added");
  // Each list's size lands in its own place: 1 updated, 2 fine, 3 disabled, 4 dependencies added.
  EXPECT_TRUE(ui::shows_backup_hint(mixed));

  AutofixReport only_duplicates;
  only_duplicates.duplicates = {"old.jar"};
  // A single duplicate is enough for the hint, while a single disabled jar, just below, is not.
  EXPECT_TRUE(ui::shows_backup_hint(only_duplicates));
  AutofixReport only_disabled;
  only_disabled.disabled = {"e.jar"};
  EXPECT_FALSE(ui::shows_backup_hint(only_disabled));
}

TEST_F(AutofixReportWindow, the_message_opens_the_window_and_its_close_button_clears_the_report) {
  App app = App::create({});
  AutofixReport report;
  report.unknown = {"mystery.jar"};
  // Applying the message alone stores the report with its profile name, before any frame is drawn.
  app.apply(msg::AutofixFinished{"Fabric world", report});
  ASSERT_TRUE(app.autofix_report);
  EXPECT_EQ(app.autofix_report->profile_name, "Fabric world");
  frames(app, 2);
  ImGuiWindow *window = report_window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->Active);
  EXPECT_FLOAT_EQ(window->Size.x, 560);
  // The window's expected size, 560 by 420.
  EXPECT_FLOAT_EQ(window->Size.y, 420);

  // A press and release on the title bar's close button.
  const ImRect bar = window->TitleBarRect();
  const float button = ImGui::GetFontSize();
  ImGuiIO &io = ImGui::GetIO();
  // Aims at the middle of the close button, which Dear ImGui sizes to the font height and sets in
  // from the bar's right end by the frame padding, at the bar's vertical centre.
  io.MousePos = ImVec2(bar.Max.x - ImGui::GetStyle().FramePadding.x - button / 2, bar.GetCenter().y);
  // A frame with the mouse at rest first, so the button is hovered before the press; a Dear ImGui
  // button acts on a release that follows a press over it.
  frames(app, 1);
  io.MouseDown[0] = true;
  frames(app, 1);
  io.MouseDown[0] = false;
  frames(app, 1);
  EXPECT_FALSE(app.autofix_report);
  // One more frame so the window, no longer submitted, reports itself inactive.
  frames(app, 1);
  EXPECT_FALSE(report_window()->Active);

  report.unknown.push_back("second.jar");
  // A second report through the same message must bring the closed window back within one frame.
  app.apply(msg::AutofixFinished{"Fabric world", report});
  frames(app, 1);
  EXPECT_TRUE(report_window()->Active) << "the next report opens the window again";
}

TEST_F(AutofixReportWindow, every_kind_of_report_draws) {
  App app = App::create({});
  AutofixReport full;
  full.updated = {{"a.jar", "b.jar"}};
  // 40 ok rows put that section above 30 rows, so it starts closed; each other list holds one
  // entry.
  full.ok = names(40);
  full.disabled = {"c.jar"};
  full.unknown = {"d.jar"};
  full.deps_added = {"e.jar"};
  full.duplicates = {"f.jar"};
  full.errors = {"g.jar: invalid file name"};
  // The full report and an empty one each get two frames; drawing must not clear the stored
  // report.
  for (const AutofixReport &report : {full, AutofixReport{}}) {
    app.autofix_report = ui::AutofixReportView{"Profile", report};
    EXPECT_GT(frames(app, 2), 0);
    EXPECT_TRUE(app.autofix_report);
  }
}

} // namespace
} // namespace ke::test
